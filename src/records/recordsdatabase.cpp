/*
 * Wraps one libpq connection: connect() opens it, query() runs a statement and copies the result
 * into Qt texts, and execute() is a query whose rows are dropped. Each failure passes through
 * fail(), which keeps its kind and its scrubbed message for the caller to read after a false.
 */
#include "recordsdatabase.h"

#include "connectiontext.h"

#include <QVector>
#include <libpq-fe.h>

namespace {

// A station or a push must not hang on a database that does not answer; a
// connection string that names connect_timeout itself wins.
const char kConnectSeconds[] = "10";
const char kApplicationName[] = "k7q2tool";

// The server's notices ("already exists, skipping") are no news to an operator.
void ignore_notice(void *, const char *) {}

}

RecordsDatabase::~RecordsDatabase()
{
    // A refused connect leaves a handle as well, which holds libpq's message and must be freed the
    // same way.
    if (connection)
        PQfinish(connection);
}

bool RecordsDatabase::connect(const QString &connection_string)
{
    connection_text = connection_string;
    const QByteArray dbname = connection_string.toUtf8();
    const char *keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char *values[] = {kConnectSeconds, kApplicationName, dbname.constData(), nullptr};
    // The final 1 lets libpq read dbname as a whole connection string or URI. Of repeated keywords
    // the last one counts, so dbname stands after the defaults it may override.
    connection = PQconnectdbParams(keywords, values, 1);
    if (connection && PQstatus(connection) == CONNECTION_OK) {
        PQsetNoticeProcessor(connection, ignore_notice, nullptr);
        return true;
    }
    const QString said = connection ? QString::fromUtf8(PQerrorMessage(connection)).trimmed()
                                    : QStringLiteral("out of memory");
    // A server that asked for a password, or took one and still said no, answered.
    const bool answered = connection && (PQconnectionNeedsPassword(connection) || PQconnectionUsedPassword(connection));
    return fail(answered ? Failure::kLoginRefused : Failure::kUnreachable,
                QStringLiteral("cannot reach the records database %1: %2").arg(shown_name(), said));
}

QString RecordsDatabase::shown_name() const
{
    return ConnectionText::scrubbed(connection_text, connection_text);
}

// Without parameters a text may hold several statements (a migration).
pg_result *RecordsDatabase::run(const QString &statement, const QList<QByteArray> &parameters)
{
    // PQexecParams takes a single command, so a text with several has to go through PQexec.
    if (parameters.isEmpty())
        return PQexec(connection, statement.toUtf8().constData());
    QVector<const char *> values;
    QVector<int> lengths;
    for (const QByteArray &parameter : parameters) {
        // A null array is bound as SQL NULL, an empty one as an empty text. The pointers belong to
        // the caller's list, which outlives the call.
        values << (parameter.isNull() ? nullptr : parameter.constData());
        lengths << int(parameter.size());
    }
    return PQexecParams(connection, statement.toUtf8().constData(), int(parameters.size()), nullptr,
                        values.constData(), lengths.constData(), nullptr, 0);
}

bool RecordsDatabase::execute(const QString &statement, const QList<QByteArray> &parameters)
{
    Rows ignored;
    return query(statement, parameters, &ignored);
}

bool RecordsDatabase::query(const QString &statement, const QList<QByteArray> &parameters, Rows *rows)
{
    if (!connection)
        return fail(Failure::kUnreachable, QStringLiteral("not connected to the records database"));
    PGresult *result = run(statement, parameters);
    // Without a result libpq reports a fatal error here, so that case takes the failure path too;
    // PQclear() accepts the null pointer.
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const QString said = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
        PQclear(result);
        // If the connection still stands, the server turned the statement down; if not, the
        // connection was lost.
        const Failure kind = PQstatus(connection) == CONNECTION_OK ? Failure::kRefused : Failure::kUnreachable;
        return fail(kind, QStringLiteral("the records database %1 refused: %2").arg(shown_name(), said.trimmed()));
    }
    // The count comes as text, and is empty for a command that has none, such as CREATE TABLE,
    // which gives 0.
    affected = QByteArray(PQcmdTuples(result)).toLongLong();
    *rows = Rows();
    for (int column = 0; column < PQnfields(result); ++column)
        rows->columns << QString::fromUtf8(PQfname(result, column));
    for (int row = 0; row < PQntuples(result); ++row) {
        QStringList line;
        for (int column = 0; column < PQnfields(result); ++column)
            line << QString::fromUtf8(PQgetvalue(result, row, column));
        rows->values << line;
    }
    // Everything was copied into QStrings above, since the texts libpq returned go away with the
    // result.
    PQclear(result);
    return true;
}

bool RecordsDatabase::fail(Failure kind, const QString &what)
{
    failed = kind;
    error = ConnectionText::scrubbed(what, connection_text);
    return false;
}
