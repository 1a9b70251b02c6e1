#ifndef POSTGRESSERVER_H
#define POSTGRESSERVER_H

#include <QString>
#include <QTemporaryDir>

// A throwaway PostgreSQL server for one test run: a cluster made by initdb in
// a private folder, started by pg_ctl as an unprivileged user (the server
// refuses to run as root), listening on a Unix socket in that folder and on a
// free localhost TCP port, stopped and removed when the object goes. Its
// user k7 has a password, which only the PGPASSFILE it names holds.
class PostgresServer
{
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // False, with the reason in error_text(), when the server could not be started.
    bool start();
    // Before start(): the server also speaks TLS, with a certificate for
    // "localhost" signed by a certificate authority of its own, whose
    // certificate authority_file() holds.
    bool make_certificates();
    QString authority_file() const;
    QString error_text() const { return error; }
    // Stops the running server, as a database lost mid-shift, and starts it again.
    bool stop();
    bool start_again();

    // A connection string over TCP without the password.
    QString url() const;
    QString password() const { return secret; }
    // A 0600 file in libpq's PGPASSFILE form that holds the password.
    QString password_file() const;
    quint16 port() const { return tcp_port; }

private:
    bool run_as_server_user(const QString &program, const QStringList &arguments);
    bool run_openssl(const QStringList &arguments);
    QString server_options() const;
    static QString binaries();

    QTemporaryDir folder;        // owned by the server's user: cluster, socket, log
    QTemporaryDir client_folder; // the password file, the test's own
    QString bin;
    QString secret;
    QString error;
    quint16 tcp_port = 0;
    bool running = false;
    bool tls = false;
};

#endif
