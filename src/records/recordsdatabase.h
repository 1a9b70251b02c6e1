#ifndef RECORDSDATABASE_H
#define RECORDSDATABASE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct pg_conn;
struct pg_result;

// One connection to a plant's records database through libpq. The password
// is libpq's own business (PGPASSFILE, ~/.pgpass, PGPASSWORD); every message
// this class gives has any password scrubbed from it. Values travel as bound
// parameters only, never inside the text of a statement.
class RecordsDatabase
{
public:
    // The rows a query returned, as text (an empty text for NULL).
    struct Rows
    {
        QStringList columns;
        QList<QStringList> values;
    };

    // What stopped the last connection or statement.
    enum class Failure
    {
        kNone,
        kUnreachable,     // no server answered (down, network, name)
        kLoginRefused,    // a server answered and refused the login (password, role, database)
        kRefused          // connected, and the server refused a statement (rights, schema)
    };

    RecordsDatabase() = default;
    ~RecordsDatabase();
    RecordsDatabase(const RecordsDatabase &) = delete;
    RecordsDatabase &operator=(const RecordsDatabase &) = delete;

    // False, with the reason in error_text(), when the database cannot be reached or refuses us.
    bool connect(const QString &connection);
    // A statement with its parameters bound; false, with the reason, when it failed.
    bool execute(const QString &statement, const QList<QByteArray> &parameters = {});
    // A query's rows; false, with the reason, when it failed.
    bool query(const QString &statement, const QList<QByteArray> &parameters, Rows *rows);
    // How many rows the last statement inserted or changed.
    qint64 rows_affected() const { return affected; }
    QString error_text() const { return error; }
    Failure failure() const { return failed; }
    // The connection string as it may be shown.
    QString shown_name() const;

private:
    pg_result *run(const QString &statement, const QList<QByteArray> &parameters);
    bool fail(Failure kind, const QString &what);

    pg_conn *connection = nullptr;
    QString connection_text;
    QString error;
    Failure failed = Failure::kNone;
    qint64 affected = 0;
};

#endif
