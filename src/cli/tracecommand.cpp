/*
 * Answers one question from the records database: what happened to the box with a given serial.
 * run() checks that a database was named, connects, runs one fixed query and turns each row into a
 * ResultRecord; the records go out as one list under the serial. Rows arrive as text in the column
 * order of the query, so the SELECT list and the indexes in attempt() form a pair and must change
 * together. Every way of failing prints its own code and ends the run before a result is printed.
 */
#include "tracecommand.h"

#include "exitstatus.h"
#include "resultprinter.h"
#include "process/resultrecord.h"
#include "records/recordsdatabase.h"

#include <QJsonDocument>

namespace {

// Times in ISO 8601 with their offset; the versions as the JSON they were recorded as.
const char kAttempts[] =
    "SELECT to_json(time) #>> '{}', station, port, coalesce(usb_place, ''), result, stage, code, "
    "coalesce(reason, ''), seconds, coalesce(versions_before::text, 'null'), "
    "coalesce(versions_after::text, 'null'), coalesce(versions_packed::text, 'null'), "
    "coalesce(fingerprint, ''), coalesce(package_sha256, '') "
    "FROM upgrade_records WHERE serial = $1 ORDER BY time, id";

// Unit versions as recorded: a record of their own, or null when the box was not that far.
void add_versions(ResultRecord &record, const QString &name, const QString &json)
{
    // The query turns a missing column into the text null, which parses to no object and so ends
    // up here as an empty one, just as {} does; both are reported as a JSON null.
    const QJsonObject versions = QJsonDocument::fromJson(json.toUtf8()).object();
    if (versions.isEmpty()) {
        record.add(name, QJsonValue::Null);
        return;
    }
    ResultRecord units;
    for (auto it = versions.begin(); it != versions.end(); ++it)
        units.add(it.key(), it.value());
    record.add_record(name, units);
}

// The query's coalesce turns an SQL NULL into an empty text; this turns it back into a null for
// the columns where absence matters. The reason column does not pass through here and stays an
// empty text.
QJsonValue nullable(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// The indexes count the columns of kAttempts from 0: time is 0, seconds 8, the three version
// columns 9 to 11, fingerprint 12 and package_sha256 13. A column added in the middle of the query
// shifts all those after it.
ResultRecord attempt(const QStringList &row)
{
    ResultRecord record;
    record
        .add(QStringLiteral("time"), row.at(0))
        .add(QStringLiteral("station"), row.at(1))
        .add(QStringLiteral("port"), row.at(2))
        .add(QStringLiteral("usb_place"), nullable(row.at(3)))
        .add(QStringLiteral("result"), row.at(4))
        .add(QStringLiteral("stage"), row.at(5))
        .add(QStringLiteral("code"), ResultPrinter::code_value(row.at(6)))
        .add(QStringLiteral("reason"), row.at(7))
        .add(QStringLiteral("seconds"), row.at(8).toDouble())
        .add(QStringLiteral("fingerprint"), nullable(row.at(12)))
        .add(QStringLiteral("package_sha256"), nullable(row.at(13)));
    add_versions(record, QStringLiteral("before"), row.at(9));
    add_versions(record, QStringLiteral("after"), row.at(10));
    add_versions(record, QStringLiteral("packed"), row.at(11));
    return record;
}

}

QString TraceCommand::description() const
{
    return QStringLiteral(
        "Lists every attempt of the box with this serial number that the plant's\n"
        "records database (--database URL) holds, oldest first: time, station,\n"
        "port and USB place, how it ended (result, stage, code, reason), the\n"
        "unit versions before, after and packed, the signer's fingerprint and\n"
        "the package's SHA-256. Fails (status 1) when the database holds no\n"
        "attempt of that box.");
}

int TraceCommand::run(const CommandContext &context)
{
    if (context.database.isEmpty()) {
        context.results.print_usage_error(QStringLiteral("trace needs --database URL"));
        return ExitStatus::kBadUsage;
    }
    // Taking the first argument relies on accepts(), which lets exactly one through.
    const QString serial = context.arguments.first();
    RecordsDatabase database;
    RecordsDatabase::Rows rows;
    if (!database.connect(context.database)) {
        context.results.print_failure(name(), QStringLiteral("database"), QStringLiteral("unreachable"),
                                      database.error_text());
        return ExitStatus::kFailed;
    }
    // The serial travels as the parameter $1 and is not pasted into the SQL, so quotes in it
    // cannot change the query.
    if (!database.query(QString::fromUtf8(kAttempts), {serial.toUtf8()}, &rows)) {
        context.results.print_failure(name(), QStringLiteral("database"), QStringLiteral("refused"),
                                      database.error_text());
        return ExitStatus::kFailed;
    }
    // A query that worked but found nothing is a failure too, with a code of its own, so a script
    // can tell an unknown box from a database that was away.
    if (rows.values.isEmpty()) {
        context.results.print_failure(name(), QStringLiteral("trace"), QStringLiteral("unknown-serial"),
                                      QStringLiteral("the records database holds no attempt of box %1").arg(serial));
        return ExitStatus::kFailed;
    }
    QList<ResultRecord> attempts;
    for (const QStringList &row : rows.values)
        attempts << attempt(row);
    context.results.print(
        ResultRecord().add(QStringLiteral("serial"), serial).add_list(QStringLiteral("attempts"), attempts));
    return ExitStatus::kSuccess;
}
