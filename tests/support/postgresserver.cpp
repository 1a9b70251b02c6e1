/*
 * Runs a disposable PostgreSQL cluster by calling its command-line programs and judging each by
 * its exit code. start() finds the programs, writes the password files, picks a port, then runs
 * initdb and pg_ctl; make_certificates() has to come earlier, because server_options() reads the
 * tls flag it sets. One folder belongs to the server's account and the other stays with the test,
 * which matters when the test runs as root. The running flag tells the destructor whether there is
 * a server to stop.
 */
#include "postgresserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Must be the same account that runuser is given by name below, or the server could not use the
// files handed to it.
constexpr uid_t kServerUser = 65534;   // nobody
constexpr int kCommandMsec = 120000;
const char kRole[] = "k7";

bool write_file(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.setPermissions(permissions);
}

// A port the system hands out as free now; the server takes it a moment later.
quint16 free_port()
{
    // Binding to port 0 lets the kernel choose, and getsockname() reads the choice back. The
    // result is 0 if any of these calls fails.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // Closing the probe frees the port for the server to bind.
    if (probe >= 0)
        close(probe);
    return port;
}

}

// The Id128 form is 32 hexadecimal digits without braces or dashes, so the password holds no colon
// or backslash that a pgpass line would need escaped.
PostgresServer::PostgresServer() : secret(QUuid::createUuid().toString(QUuid::Id128)) {}

PostgresServer::~PostgresServer()
{
    // Runs before the folder members are destroyed, so the server is told to stop while its data
    // still exists. Immediate mode skips the shutdown checkpoint, which a discarded cluster does
    // not need.
    if (running)
        run_as_server_user(bin + QStringLiteral("/pg_ctl"),
                           {QStringLiteral("-D"), folder.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                            QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
}

bool PostgresServer::stop()
{
    // A failed stop leaves running true, so the destructor tries again.
    running = !run_as_server_user(bin + QStringLiteral("/pg_ctl"),
                                  {QStringLiteral("-D"), folder.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                                   QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    return !running;
}

bool PostgresServer::start_again()
{
    // Reuses the data folder and tcp_port, so a url() obtained before the stop still fits.
    running = run_as_server_user(bin + QStringLiteral("/pg_ctl"),
                                 {QStringLiteral("-D"), folder.filePath(QStringLiteral("data")), QStringLiteral("-l"),
                                  folder.filePath(QStringLiteral("server.log")), QStringLiteral("-o"), server_options(),
                                  QStringLiteral("-w"), QStringLiteral("start")});
    return running;
}

// The newest server Debian installed.
QString PostgresServer::binaries()
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, since as text "9" would sort ahead of "15". A name that is no integer,
    // such as "9.6", counts as 0 and goes last.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &name : names) {
        // A version folder may hold only client programs; initdb marks one that can create a
        // cluster.
        if (QFile::exists(versions.filePath(name + QStringLiteral("/bin/initdb"))))
            return versions.filePath(name + QStringLiteral("/bin"));
    }
    return QString();
}

bool PostgresServer::run_as_server_user(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The "--" ends runuser's own options, so that "-D" and the rest reach the program.
    if (geteuid() == 0)
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                                             QStringLiteral("--"), program} + arguments);
    else
        process.start(program, arguments);
    if (process.waitForFinished(kCommandMsec) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0)
        return true;
    // A timeout, a crash and a nonzero exit all arrive here. The merged channels put the program's
    // error output into the text as well.
    error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
    return false;
}

bool PostgresServer::start()
{
    bin = binaries();
    if (bin.isEmpty()) {
        error = QStringLiteral("no PostgreSQL server under /usr/lib/postgresql (Debian's postgresql package)");
        return false;
    }
    const QString password_for_initdb = folder.filePath(QStringLiteral("password"));
    // The pgpass fields are host, port, database, user and password. The asterisks match any
    // value, so the file can be written before the port is known.
    if (!folder.isValid() || !client_folder.isValid()
        || !write_file(password_for_initdb, secret.toUtf8() + '\n', QFile::ReadOwner | QFile::WriteOwner)
        || !write_file(password_file(), "*:*:*:" + QByteArray(kRole) + ':' + secret.toUtf8() + '\n',
                       QFile::ReadOwner | QFile::WriteOwner)) {
        error = QStringLiteral("cannot prepare the server's folders");
        return false;
    }
    // A QTemporaryDir is accessible to its owner alone, so a server started from a root test could
    // not enter it without this change of owner.
    if (geteuid() == 0
        && (chown(QFile::encodeName(folder.path()).constData(), kServerUser, kServerUser) != 0
            || chown(QFile::encodeName(password_for_initdb).constData(), kServerUser, kServerUser) != 0)) {
        error = QStringLiteral("cannot hand %1 to the server's user").arg(folder.path());
        return false;
    }
    // Has to be set before server_options() builds the command line from it.
    tcp_port = free_port();
    const QString data = folder.filePath(QStringLiteral("data"));
    // pg_ctl runs only if initdb succeeded, and "-w" makes it wait for startup to complete, so
    // true means the server can be connected to.
    running = run_as_server_user(bin + QStringLiteral("/initdb"),
                                 {QStringLiteral("-D"), data, QStringLiteral("-U"), QLatin1String(kRole),
                                  QStringLiteral("--pwfile"), password_for_initdb, QStringLiteral("--auth=scram-sha-256"),
                                  QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale"),
                                  QStringLiteral("--no-sync")})
              && run_as_server_user(
                  bin + QStringLiteral("/pg_ctl"),
                  {QStringLiteral("-D"), data, QStringLiteral("-l"), folder.filePath(QStringLiteral("server.log")),
                   QStringLiteral("-o"), server_options(),
                   QStringLiteral("-w"), QStringLiteral("start")});
    return running;
}

// fsync off: the cluster is thrown away, and its disk writes are no part of what is measured.
QString PostgresServer::server_options() const
{
    // pg_ctl takes these as one argument and passes them to the server; port 40001 gives "-p
    // 40001". The "-k" folder keeps the socket out of the system's default place.
    QString options = QStringLiteral("-k %1 -p %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                          .arg(folder.path())
                          .arg(tcp_port);
    if (tls)
        options += QStringLiteral(" -c ssl=on -c ssl_cert_file=%1 -c ssl_key_file=%2")
                       .arg(folder.filePath(QStringLiteral("server.crt")), folder.filePath(QStringLiteral("server.key")));
    return options;
}

bool PostgresServer::run_openssl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (process.waitForFinished(kCommandMsec) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0)
        return true;
    error = QStringLiteral("openssl failed: %1").arg(QString::fromLocal8Bit(process.readAll()));
    return false;
}

bool PostgresServer::make_certificates()
{
    const QString key = folder.filePath(QStringLiteral("server.key"));
    const QString request = client_folder.filePath(QStringLiteral("server.csr"));
    const QString authority_key = client_folder.filePath(QStringLiteral("authority.key"));
    // Three steps, each needing the files of the one before: a self-signed authority, a key and
    // request for localhost, and the authority's signature on that request. "-nodes" leaves the
    // keys without a passphrase, so the server can start unattended. The first failure ends the
    // chain with tls false, and server_options() then leaves TLS out.
    tls = run_openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=k7q2 test authority"),
                       QStringLiteral("-keyout"), authority_key, QStringLiteral("-out"), authority_file()})
          && run_openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                          QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                          QStringLiteral("-keyout"), key, QStringLiteral("-out"), request})
          && run_openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                          QStringLiteral("-CA"), authority_file(), QStringLiteral("-CAkey"), authority_key,
                          QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                          QStringLiteral("-out"), folder.filePath(QStringLiteral("server.crt"))});
    // The server refuses a key that others may read, and runs as its own user.
    if (tls && geteuid() == 0) {
        // openssl ran as root here, so both files would otherwise belong to root.
        for (const QString &file : {key, folder.filePath(QStringLiteral("server.crt"))})
            tls = tls && chown(QFile::encodeName(file).constData(), kServerUser, kServerUser) == 0;
    }
    return tls && QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);
}

QString PostgresServer::authority_file() const
{
    return client_folder.filePath(QStringLiteral("authority.crt"));
}

QString PostgresServer::url() const
{
    // Meaningful once start() has chosen the port; until then it is 0. The postgres database is
    // one that initdb creates.
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/postgres").arg(QLatin1String(kRole)).arg(tcp_port);
}

QString PostgresServer::password_file() const
{
    return client_folder.filePath(QStringLiteral("pgpass"));
}
