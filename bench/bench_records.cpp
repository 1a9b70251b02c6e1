// Records into a plant's database: a throwaway PostgreSQL server started
// here, day files shipped by the same shipper as `records push`, batched and
// one row per statement side by side, and the report counted by the
// database beside the report read from the same records in files.
#include "postgresserver.h"
#include "process/recordidentity.h"
#include "records/databasereport.h"
#include "records/recordsdatabase.h"
#include "records/recordshipper.h"
#include "records/recordsschema.h"
#include "report/yieldreport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The two runs differ in size, 200000 against 5000 records, so main compares records per second
// and never the raw times.
constexpr int kBatchedRecords = 200000;
constexpr int kSingleRecords = 5000;

// Builds the lines from the record number alone, apart from the station name, so the mix of
// results, ports and boxes is the same on each run.
QByteArray day_file_lines(const QString &station, int count)
{
    QByteArray lines;
    // With the offset taken modulo 28800 (eight hours), the times run from 06:00:00 to 13:59:59
    // and then start over, so the records stay on one UTC day.
    const QDateTime start(QDate(2026, 12, 16), QTime(6, 0), Qt::UTC);
    for (int number = 0; number < count; ++number) {
        const bool passed = number % 7 != 0;
        // Serials repeat after count / 2 + 1 records, so nearly every box appears twice. With
        // 200000 records, number 100001 gets serial K7Q2A0000000 again, passes where number 0
        // failed, and takes 38 + 1 / 10.0 = 38.1 seconds.
        const QJsonObject record{{"schema", 1},
                                 {"result", passed ? "verified" : "failed"},
                                 {"time", start.addSecs(number % 28800).toString(Qt::ISODate)},
                                 {"port", QStringLiteral("/dev/ttyUSB%1").arg(number % 8)},
                                 {"model", "K7Q2A"},
                                 {"serial", QStringLiteral("K7Q2A%1").arg(number % (count / 2 + 1), 7, 10, QLatin1Char('0'))},
                                 {"stage", passed ? "succeeded" : "burning"},
                                 {"code", passed ? 0 : -6},
                                 {"reason", passed ? "" : "box refused"},
                                 {"seconds", 38 + number % 50 / 10.0},
                                 {"before", QJsonObject{{"tx1", "V1.1.0.6"}, {"rx", "V1.1.0.6"}}},
                                 {"station", station}};
        // Compact JSON has no line breaks of its own, which keeps one record to one line.
        lines += QJsonDocument(RecordIdentity::stamped(record)).toJson(QJsonDocument::Compact) + '\n';
    }
    return lines;
}

QString write_day_file(const QTemporaryDir &folder, const QString &station, int count)
{
    // The station names the file too; main opens batched.jsonl again by that name for the report.
    const QString path = folder.filePath(station + QStringLiteral(".jsonl"));
    QFile file(path);
    const QByteArray lines = day_file_lines(station, count);
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The time covers building the shipper and the whole ship call. Writing the day file is not in it,
// because main's call to write_day_file is an argument and finishes before this body starts. A
// failed shipment ends the program, so it never yields a rate.
double ship_seconds(RecordsDatabase &database, const QString &path, int batch_rows, int *shipped)
{
    QElapsedTimer clock;
    clock.start();
    RecordShipper shipper(database, batch_rows);
    RecordShipper::Outcome outcome;
    if (!shipper.ship(path, &outcome))
        qFatal("%s", qPrintable(shipper.error_text()));
    *shipped = outcome.shipped;
    return clock.nsecsElapsed() / 1e9;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Declared before the database, so it is destroyed after it and the server outlives the
    // connection.
    PostgresServer server;
    if (!server.start())
        qFatal("%s", qPrintable(server.error_text()));
    // libpq finds the password file through this variable, so it has to be set before connect.
    qputenv("PGPASSFILE", QFile::encodeName(server.password_file()));
    RecordsDatabase database;
    QString problem;
    if (!database.connect(server.url()) || RecordsSchema::init(database, &problem) < 0)
        qFatal("%s %s", qPrintable(database.error_text()), qPrintable(problem));
    // Must live until the reports are done, since its removal deletes the day files.
    QTemporaryDir folder;

    int shipped = 0;
    const double batched = ship_seconds(database, write_day_file(folder, "batched", kBatchedRecords), RecordShipper::kBatchRows, &shipped);
    std::printf("push, batches of %d: %d records in %.2f s, %.0f records/s\n", RecordShipper::kBatchRows, shipped,
                batched, shipped / batched);
    // Kept now because the next ship_seconds call overwrites shipped.
    const double batched_rate = shipped / batched;
    const double single = ship_seconds(database, write_day_file(folder, "single", kSingleRecords), 1, &shipped);
    std::printf("push, one row per statement: %d records in %.2f s, %.0f records/s\n", shipped, single,
                shipped / single);
    std::printf("batched / one per statement: %.1f times the records per second\n", batched_rate / (shipped / single));

    QElapsedTimer clock;
    clock.start();
    YieldReport from_files;
    from_files.add_file(folder.filePath("batched.jsonl"));
    const double files_seconds = clock.nsecsElapsed() / 1e9;
    clock.restart();
    YieldReport from_database;
    // Limited to the station of the first shipment, so the 5000 records of "single" in the same
    // database don't count and both reports cover the same records.
    DatabaseReport counted(QDateTime(), QDateTime(), {QStringLiteral("batched")});
    if (!counted.fill(database, &from_database))
        qFatal("%s", qPrintable(counted.error_text()));
    const double database_seconds = clock.nsecsElapsed() / 1e9;
    // The JSON of both reports is compared only after both times are taken, so the comparison adds
    // to neither.
    std::printf("report over %d records: files %.2f s, database %.2f s; database / files: %.2f (same figures: %s)\n",
                kBatchedRecords, files_seconds, database_seconds, database_seconds / files_seconds,
                from_files.to_json() == from_database.to_json() ? "yes" : "NO");
    return 0;
}
