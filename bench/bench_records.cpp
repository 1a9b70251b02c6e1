// Records into a plant's database, against a throwaway PostgreSQL server
// started here, measured side by side in one run:
//  1. day files shipped by the same shipper as `records push`, batched and
//     one row per statement;
//  2. 20 stations at once: 20 `k7q2tool records push` processes, each with a
//     day file of 50,000 records; every row in the table once, and how long;
//  3. the report over those 1,000,000 records counted by the database beside
//     the same report read from the 20 files (best of three each, in turns);
//  4. the time from a record written to its day file to its row in the
//     table (the commit, told by a trigger's NOTIFY), shipped by the
//     station's own outbox, with the station idle and while `k7q2tool
//     upgrade --all` upgrades 8 simulated boxes at 115200 baud beside it.
// Targets: (3) database / files at most 1.0.
#include "postgresserver.h"
#include "process/recordfile.h"
#include "process/recordidentity.h"
#include "records/databasereport.h"
#include "records/recordsdatabase.h"
#include "records/recordshipper.h"
#include "records/recordsoutbox.h"
#include "records/recordsschema.h"
#include "report/yieldreport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <memory>
#include <vector>

namespace {

// The batched and the single-row run ship different counts because only their rates are compared;
// 5,000 records are enough for the slower way.
constexpr int kBatchedRecords = 200000;
constexpr int kSingleRecords = 5000;
constexpr int kStations = 20;
constexpr int kStationRecords = 50000;
constexpr int kReportTurns = 3;
constexpr int kLatencyIdleRecords = 200;
constexpr int kWriteEveryMsec = 50;
constexpr int kBoxes = 8;
// Fifteen minutes, 900,000 ms: the longest wait for one process to end, and also the longest that
// one latency run may last.
constexpr int kToolLimitMsec = 15 * 60 * 1000;

const QString kDist = QStringLiteral(K7_DIST_DIR);

// Builds the same record for the same arguments, so runs are comparable. Serials repeat after
// count / 2 + 1 records: with 50,000 records there are 25,001 serials, number 25001 gets the
// serial of number 0 again, and most boxes appear twice in a day file.
QJsonObject record_of(const QString &station, int number, int count)
{
    // Numbers 0, 7, 14 and so on fail, which makes 7,143 failures among 50,000 records.
    const bool passed = number % 7 != 0;
    const QDateTime start(QDate(2026, 12, 16), QTime(6, 0), Qt::UTC);
    // The time wraps after 28,800 seconds, an eight-hour shift: number 28799 is at 13:59:59 and
    // number 28800 is back at 06:00:00.
    return QJsonObject{{"schema", 1},
                       {"result", passed ? "verified" : "failed"},
                       {"time", start.addSecs(number % 28800).toString(Qt::ISODate)},
                       {"port", QStringLiteral("/dev/ttyUSB%1").arg(number % 8)},
                       {"model", "K7Q2A"},
                       {"serial", QStringLiteral("%1-K7Q2A%2").arg(station).arg(number % (count / 2 + 1), 7, 10, QLatin1Char('0'))},
                       {"stage", passed ? "succeeded" : "burning"},
                       {"code", passed ? 0 : -6},
                       {"reason", passed ? "" : "box refused"},
                       {"seconds", 38 + number % 50 / 10.0},
                       {"before", QJsonObject{{"tx1", "V1.1.0.6"}, {"rx", "V1.1.0.6"}}},
                       {"station", station}};
}

// The station names both the file and the records in it, so a caller can rebuild the path from the
// station alone. The lines are stamped before they are written, so pushing the file does not
// depend on ids made up later. A failed or short write ends the program.
QString write_day_file(const QTemporaryDir &folder, const QString &station, int count)
{
    const QString path = folder.filePath(station + QStringLiteral(".jsonl"));
    QByteArray lines;
    for (int number = 0; number < count; ++number)
        lines += QJsonDocument(RecordIdentity::stamped(record_of(station, number, count))).toJson(QJsonDocument::Compact)
                 + '\n';
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Gives the first row as text, or an empty list when the query returns no rows; callers read it
// with value(), which then yields empty strings that convert to 0. A failing query ends the
// program.
QStringList row_of(RecordsDatabase &database, const QString &select)
{
    RecordsDatabase::Rows rows;
    if (!database.query(select, {}, &rows))
        qFatal("%s", qPrintable(database.error_text()));
    return rows.values.value(0);
}

// Takes its own copy of the values because it sorts them. The index is rounded down: share 0.5 of
// 200 values picks index 100, and 0.99 of 50 values picks index 49, the last. The clamp keeps a
// share of 1.0 inside the vector, and no values give 0.
double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// Times only the shipping. Callers create the day file in the argument list, which is evaluated
// before the clock in here starts.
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

void push_rates(RecordsDatabase &database, const QTemporaryDir &folder)
{
    int shipped = 0;
    const double batched = ship_seconds(database, write_day_file(folder, "batched", kBatchedRecords),
                                        RecordShipper::kBatchRows, &shipped);
    // Worked out before the second run, which overwrites `shipped` with its own count.
    const double batched_rate = shipped / batched;
    std::printf("push, batches of %d: %d records in %.2f s, %.0f records/s\n", RecordShipper::kBatchRows, shipped,
                batched, batched_rate);
    const double single = ship_seconds(database, write_day_file(folder, "single", kSingleRecords), 1, &shipped);
    std::printf("push, one row per statement: %d records in %.2f s, %.0f records/s\n", shipped, single,
                shipped / single);
    std::printf("batched / one per statement: %.1f times the records per second\n", batched_rate / (shipped / single));
}

// Every station's push at once, as 20 stations coming back after an outage would.
QStringList twenty_stations(RecordsDatabase &database, const QTemporaryDir &folder, const QString &url)
{
    // Clears the rows that push_rates left, so that the counts below can be held against exactly
    // 20 x 50,000 = 1,000,000.
    if (!database.execute(QStringLiteral("TRUNCATE upgrade_records")))
        qFatal("%s", qPrintable(database.error_text()));
    QStringList files;
    for (int station = 0; station < kStations; ++station)
        files << write_day_file(folder, QStringLiteral("station%1").arg(station, 2, 10, QLatin1Char('0')), kStationRecords);
    // QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> pushes;
    QElapsedTimer clock;
    // Started once all the files are on disk, so writing them is not counted, while starting the
    // processes is.
    clock.start();
    for (const QString &file : files) {
        pushes.push_back(std::make_unique<QProcess>());
        pushes.back()->start(kDist + "/k7q2tool", {"records", "push", file, "--database", url});
    }
    int failed = 0;
    // Waiting in order adds nothing to the time: a push that ended during an earlier wait returns
    // at once, so the total is set by the last one to end.
    for (const auto &push : pushes) {
        if (!push->waitForFinished(kToolLimitMsec) || push->exitCode() != 0) {
            ++failed;
            std::fprintf(stderr, "a push failed: %s\n", push->readAllStandardError().constData());
        }
    }
    // Read before the counting query, which would otherwise be part of the measured time.
    const double seconds = clock.nsecsElapsed() / 1e9;
    // The fourth figure counts stations whose row count is off. It catches what the total hides,
    // such as 49,999 rows for one station and 50,001 for another.
    const QStringList counted = row_of(database, QStringLiteral(
        "SELECT count(*), count(DISTINCT id), count(DISTINCT station), "
        "(SELECT count(*) FROM (SELECT station FROM upgrade_records GROUP BY station HAVING count(*) <> %1) AS odd) "
        "FROM upgrade_records").arg(kStationRecords));
    const qint64 rows = counted.value(0).toLongLong();
    const bool whole = failed == 0 && rows == qint64(kStations) * kStationRecords && counted.value(1).toLongLong() == rows
                       && counted.value(2).toInt() == kStations && counted.value(3).toInt() == 0;
    std::printf("%d stations pushing at once, %d records each: %lld rows, %lld distinct ids, in %.2f s, %.0f records/s "
                "(all there once, none lost: %s)\n",
                kStations, kStationRecords, rows, counted.value(1).toLongLong(), seconds, rows / seconds,
                whole ? "yes" : "NO");
    return files;
}

// The stations named (none: all) from the database, their files from the disk.
void report_comparison(RecordsDatabase &database, const QStringList &files, const char *state,
                       const QStringList &stations = {})
{
    double best_files = 1e9;
    double best_database = 1e9;
    bool same = true;
    // Files and database take turns within each round, so a change in the machine's load touches
    // both rather than one side only.
    for (int turn = 0; turn < kReportTurns; ++turn) {
        QElapsedTimer clock;
        clock.start();
        // A new report each turn, since the files add up within one report. Turning it into JSON
        // is timed on both sides.
        YieldReport from_files;
        for (const QString &file : files)
            from_files.add_file(file);
        const QByteArray files_json = QJsonDocument(from_files.to_json()).toJson();
        best_files = std::min(best_files, clock.nsecsElapsed() / 1e9);
        clock.restart();
        YieldReport from_database;
        DatabaseReport counted(QDateTime(), QDateTime(), stations);
        if (!counted.fill(database, &from_database))
            qFatal("%s", qPrintable(counted.error_text()));
        const QByteArray database_json = QJsonDocument(from_database.to_json()).toJson();
        best_database = std::min(best_database, clock.nsecsElapsed() / 1e9);
        // QJsonObject keeps its keys sorted, so equal figures give equal bytes. One differing turn
        // is enough to print NO.
        same = same && files_json == database_json;
    }
    std::printf("report over %d records %s, best of %d: files %.2f s, database %.2f s; database / files: %.2f "
                "(same figures: %s)\n",
                int(files.size()) * kStationRecords, state, kReportTurns, best_files, best_database,
                best_database / best_files, same ? "yes" : "NO");
}

// The database's word, per row, that it committed one: a trigger's NOTIFY
// with the row's id, heard on a connection of its own.
class Arrivals
{
public:
    Arrivals(const QString &url, const std::function<void(const QString &)> &arrived)
    {
        const QByteArray dbname = url.toUtf8();
        const char *keywords[] = {"dbname", nullptr};
        const char *values[] = {dbname.constData(), nullptr};
        // The last argument, 1, lets libpq expand the dbname value as a whole connection URL
        // instead of taking it as a plain database name.
        connection = PQconnectdbParams(keywords, values, 1);
        // The channel name must match the one in the trigger's pg_notify. A notification committed
        // before this LISTEN would not be heard, so the object has to exist before the first
        // record is written.
        PQclear(PQexec(connection, "LISTEN arrived"));
        notifier = std::make_unique<QSocketNotifier>(PQsocket(connection), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, arrived] {
            // PQnotifies only hands out what has already been read from the socket, so the input
            // is consumed first. The loop then drains the queue, because one read can bring
            // notices for many rows.
            PQconsumeInput(connection);
            while (PGnotify *notice = PQnotifies(connection)) {
                arrived(QString::fromUtf8(notice->extra));
                // libpq allocates each notice and leaves freeing it to the caller.
                PQfreemem(notice);
            }
        });
    }
    ~Arrivals()
    {
        // The notifier watches the connection's socket, so it must be gone before PQfinish closes
        // that socket.
        notifier.reset();
        PQfinish(connection);
    }

private:
    PGconn *connection = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
};

// The simulated boxes and the station upgrading them, as bench_station runs them.
class Upgrades
{
public:
    // Returns with the upgrade still running, so that the caller can measure beside it.
    explicit Upgrades(const QString &link)
    {
        boxes.start(kDist + "/k7q2-boxsim", {"--link", link, "--boxes", QString::number(kBoxes), "--throttle"});
        QStringList ports;
        // Each box adds two entries, "--port" and its link, so 8 boxes are complete at 16. The
        // wait gives up after 20 seconds without new output, and the count below then tells that
        // boxes are missing.
        while (ports.size() < 2 * kBoxes && boxes.waitForReadyRead(20000)) {
            while (boxes.canReadLine())
                ports << "--port" << QString::fromLocal8Bit(boxes.readLine()).trimmed();
        }
        if (ports.size() != 2 * kBoxes)
            qFatal("the simulator gave %d boxes, not %d", int(ports.size() / 2), kBoxes);
        station.setWorkingDirectory(kDist);
        station.start(kDist + "/k7q2tool", QStringList{"upgrade", "--all"} + ports);
    }
    ~Upgrades()
    {
        // The tool must end before the simulator does, or the boxes would vanish in the middle of
        // their upgrades.
        station.waitForFinished(kToolLimitMsec);
        boxes.terminate();
        boxes.waitForFinished();
    }
    QProcess station;

private:
    QProcess boxes;
};

// One latency for each row that arrived, beside the number of records written. Fewer latencies
// than records means that rows were still outstanding when the time limit ended the run.
struct Latencies
{
    std::vector<double> msec;
    int written = 0;
};

// A record every kWriteEveryMsec, until `records` were written or, with
// upgrades beside, until they have ended; then until every row arrived.
Latencies ship_latencies(const QString &url, const QString &day_file, int records, Upgrades *upgrades)
{
    // Records written but not yet seen in the table, by id. Arrivals take their entry out, so an
    // empty hash means that nothing is outstanding.
    QHash<QString, qint64> written_at;
    Latencies measured;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    Arrivals arrivals(url, [&](const QString &id) {
        if (written_at.contains(id))
            measured.msec.push_back((clock.nsecsElapsed() - written_at.take(id)) / 1e6);
        // Without the check on `written`, an unrelated notice before the first record could end
        // the run.
        if (written_at.isEmpty() && measured.written > 0
            && (upgrades ? upgrades->station.state() == QProcess::NotRunning : measured.written >= records))
            loop.quit();
    });
    RecordsOutbox outbox(url, RecordsOutbox::Pauses());
    RecordFile file;
    if (!file.open(day_file))
        qFatal("%s", qPrintable(file.error_text()));
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        // With upgrades beside, the tool's state alone decides when writing ends, and `records` is
        // ignored.
        if (upgrades ? upgrades->station.state() == QProcess::NotRunning : measured.written >= records) {
            writer.stop();
            // If the last row arrived before writing was found to be over, no further arrival will
            // come to end the loop, so it is ended here.
            if (written_at.isEmpty())
                loop.quit();
            return;
        }
        // Without braces, because the id is compared as text with the one the trigger sends, and
        // PostgreSQL writes a uuid without them.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // A count of 1,000,000 allows 500,001 serials, so a short run like the idle one, with 200
        // records, repeats none.
        QJsonObject record = record_of(QStringLiteral("latency"), measured.written, 1000000);
        record.insert(QStringLiteral("id"), id);
        if (!file.append(record))
            qFatal("%s", qPrintable(file.error_text()));
        // The time starts once the append has returned. Arrivals are handled in this same event
        // loop, so a row cannot be reported before its entry is in the hash.
        written_at.insert(id, clock.nsecsElapsed());
        ++measured.written;
        outbox.record_written(day_file);
    });
    writer.start(kWriteEveryMsec);
    // Ends the run even if a row fails to arrive. With the loop as receiver, a timer left over
    // from a finished run does nothing once that loop is gone.
    QTimer::singleShot(kToolLimitMsec, &loop, &QEventLoop::quit);
    loop.exec();
    return measured;
}

void shipping_latency(RecordsDatabase &database, const QTemporaryDir &folder, const QString &url)
{
    // PostgreSQL delivers a notification only when its transaction commits, so hearing one means
    // that the row is really in the table. FOR EACH ROW gives one notice per record even when a
    // statement inserts many. The return value of an AFTER row trigger is ignored, hence NULL.
    if (!database.execute(QStringLiteral(
            "CREATE FUNCTION bench_arrived() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN PERFORM pg_notify('arrived', NEW.id::text); RETURN NULL; END $$"))
        || !database.execute(QStringLiteral("CREATE TRIGGER bench_arrived AFTER INSERT ON upgrade_records "
                                            "FOR EACH ROW EXECUTE FUNCTION bench_arrived()")))
        qFatal("%s", qPrintable(database.error_text()));
    // Must run before `upgrades` is constructed, since constructing it starts the upgrade.
    const Latencies idle = ship_latencies(url, folder.filePath("idle.jsonl"), kLatencyIdleRecords, nullptr);
    Upgrades upgrades(folder.filePath("box"));
    const Latencies busy = ship_latencies(url, folder.filePath("busy.jsonl"), 0, &upgrades);
    const int upgraded = upgrades.station.exitCode();
    if (upgraded != 0)
        std::fprintf(stderr, "upgrade --all ended with %d:\n%s\n", upgraded,
                     upgrades.station.readAllStandardError().constData());
    const auto print = [](const char *name, const Latencies &measured) {
        std::printf("written to in the table, %s: median %.1f ms, p99 %.1f ms, of %zu records (%d written, one "
                    "each %d ms)\n",
                    name, percentile(measured.msec, 0.5), percentile(measured.msec, 0.99), measured.msec.size(),
                    measured.written, kWriteEveryMsec);
    };
    print("station idle", idle);
    print("8 boxes upgrading beside", busy);
    // A ratio near 1 means that upgrading beside it does not hold up the shipping.
    std::printf("written to in the table while 8 boxes upgrade / idle: median %.2f, p99 %.2f (upgrade --all ended "
                "with %d)\n",
                percentile(busy.msec, 0.5) / percentile(idle.msec, 0.5),
                percentile(busy.msec, 0.99) / percentile(idle.msec, 0.99), upgraded);
}

// The first field of the file is the average over the last minute; -1 stands for a file that
// cannot be opened.
double load_average()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Declared before the database connection, so it is destroyed after it and the connection
    // closes while the server object still exists.
    PostgresServer server;
    if (!server.start())
        qFatal("%s", qPrintable(server.error_text()));
    // libpq looks up passwords in the file this variable names. It has to be set before the first
    // connection, and the k7q2tool processes started later inherit it.
    qputenv("PGPASSFILE", QFile::encodeName(server.password_file()));
    RecordsDatabase database;
    QString problem;
    if (!database.connect(server.url()) || RecordsSchema::init(database, &problem) < 0)
        qFatal("%s %s", qPrintable(database.error_text()), qPrintable(problem));
    QTemporaryDir folder;
    // The simulated boxes' serial numbers are held in a lock folder of this run's own.
    QDir().mkpath(folder.filePath("locks"));
    // Set before any simulator or tool starts, because they receive it through their environment.
    qputenv("K7Q2_LOCK_FOLDER", QFile::encodeName(folder.filePath("locks")));
    std::printf("load average at the start: %.2f on %d cores\n", load_average(), QThread::idealThreadCount());

    push_rates(database, folder);
    const QStringList files = twenty_stations(database, folder, server.url());
    // Runs before the VACUUM below, to show the report on a table whose statistics may not have
    // caught up with the inserts.
    report_comparison(database, files, "fresh from the pushes");
    // What autovacuum does to a table soon after many inserts, done at once.
    database.execute(QStringLiteral("VACUUM ANALYZE upgrade_records"));
    report_comparison(database, files, "after VACUUM ANALYZE");
    // Every second station makes 10 stations with 500,000 records, every tenth makes 2 (station00
    // and station10) with 100,000.
    for (const int every : {2, 10}) {
        QStringList named;
        QStringList their_files;
        for (int station = 0; station < kStations; station += every) {
            named << QStringLiteral("station%1").arg(station, 2, 10, QLatin1Char('0'));
            their_files << folder.filePath(named.last() + QStringLiteral(".jsonl"));
        }
        const QByteArray state = QStringLiteral("of %1 stations named by --station").arg(named.size()).toUtf8();
        report_comparison(database, their_files, state.constData(), named);
    }
    // Comes last because it puts a trigger on the table and adds rows of its own, which would slow
    // the pushes and upset the counts and comparisons above.
    shipping_latency(database, folder, server.url());
    std::printf("load average at the end: %.2f\n", load_average());
    return 0;
}
