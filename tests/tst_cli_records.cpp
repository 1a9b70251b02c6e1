/*
 * Runs the built k7q2tool as a child process against one PostgreSQL server and judges it from
 * outside, by exit codes, JSON output, standard error, files left behind and rows counted over a
 * separate connection. initTestCase() starts the server, points PGPASSFILE at its password file
 * and creates the schema, and the other slots need all three. The table and the work directory
 * outlive each slot, so tests keep apart by station names, serials, file names or a database of
 * their own. Most tests write a day file of stamped JSON lines, push it, and then query the table
 * or ask the tool for a report or trace. The upgrade tests also set up a simulated box, which
 * cleanup() takes down after every row.
 */
#include "offscreen_leaks.h"

#include "boxesfixture.h"
#include "postgresserver.h"
#include "process/recordfile.h"
#include "process/recordidentity.h"
#include "records/recordsdatabase.h"
#include "toolprocess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

// k7q2tool records against a real PostgreSQL server that the test starts:
// the schema made twice, day files shipped once however often and however
// abruptly a push runs, texts from a box kept as data, and the password
// never shown; a station that ships as it upgrades, with the database there
// and away.
class TestCliRecords : public QObject, private BoxesFixture
{
    Q_OBJECT

private:
    // One server for all slots. Its rows survive the stop and restart in
    // database_lost_mid_shift_loses_nothing(), which counts one row before it and two after.
    PostgresServer server;
    // Shared by all slots, so every day file needs a name of its own: write_records() appends, and
    // a reused name would carry over another test's lines and its .shipped cursor.
    QTemporaryDir work;
    // Two minutes for one run of the tool. Waits that cover a whole simulated upgrade take twice
    // this, 240 seconds.
    static constexpr int kRunMsec = 120000;

    // Adds a --log inside the work directory to whatever the caller passes and runs there. It
    // checks nothing itself, so each caller has to look at finished or exit_code. Tests that need
    // another log, another working directory or a process left running start the tool themselves.
    ToolProcess tool(const QStringList &arguments) const
    {
        return ToolProcess::run(QStringLiteral(K7_DIST_DIR "/k7q2tool"),
                                arguments + QStringList{"--log", work.filePath("tool.log")}, work.path(), kRunMsec);
    }

    // Builds an attempt without an id; RecordIdentity::stamped() adds that. Every third number is
    // a failure: 0 gives "failed", stage "burning", code -6 at 08:00:00Z, while 4 gives
    // "verified", "succeeded", 0 at 08:00:04Z. The serial joins station and number, so different
    // numbers never share a box.
    static QJsonObject record(const QString &station, int number)
    {
        // The time is built without a zone, and toString() then prints no suffix, so the "Z" is
        // added by hand to make it read as UTC.
        return QJsonObject{{"schema", 1},
                           {"result", number % 3 == 0 ? "failed" : "verified"},
                           {"time", QDateTime(QDate(2026, 12, 16), QTime(8, 0)).addSecs(number).toString(Qt::ISODate) + "Z"},
                           {"port", "/dev/ttyUSB0"},
                           {"model", "K7Q2A"},
                           {"serial", QStringLiteral("%1-%2").arg(station).arg(number)},
                           {"station", station},
                           {"stage", number % 3 == 0 ? "burning" : "succeeded"},
                           {"code", number % 3 == 0 ? -6 : 0},
                           {"reason", ""},
                           {"seconds", 40.5}};
    }

    // Lines as the station writes them, each with an id of its own, in one
    // write rather than one trip to the disk each.
    void write_records(const QString &path, const QString &station, int from, int count) const
    {
        QByteArray lines;
        // Numbers run on from the given start, so a caller that passes the count written so far
        // gets new serials and times in the same file.
        for (int number = from; number < from + count; ++number)
            lines += QJsonDocument(RecordIdentity::stamped(record(station, number))).toJson(QJsonDocument::Compact) + '\n';
        QFile file(path);
        // Append mode lets a file grow between pushes. The QVERIFY is also why this helper returns
        // void: on failure the macro leaves the function with a bare return.
        QVERIFY(file.open(QIODevice::Append) && file.write(lines) == lines.size());
    }

    // Counts over a new connection each time, so it also works after the server has been
    // restarted. The condition is pasted into the SQL and must be fixed text from the test; values
    // belong in the parameters, as $1, $2. An error ends the program through qFatal, because
    // QVERIFY cannot be used in a function that returns a value.
    qint64 count_rows(const QString &condition, const QList<QByteArray> &parameters) const
    {
        RecordsDatabase database;
        RecordsDatabase::Rows rows;
        if (!database.connect(server.url())
            || !database.query("SELECT count(*) FROM upgrade_records WHERE " + condition, parameters, &rows))
            qFatal("%s", qPrintable(database.error_text()));
        return rows.values.value(0).value(0).toLongLong();
    }

private slots:
    // QtTest runs this once before everything else, and a failure here keeps the test slots from
    // running. The order matters: certificates before the server starts, and the password file in
    // the environment before the first connection.
    void initTestCase()
    {
        QVERIFY2(server.make_certificates(), qPrintable(server.error_text()));
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        // Set in this process's own environment, so that connections made here and tools started
        // as children both find the password without it standing in the URL.
        qputenv("PGPASSFILE", QFile::encodeName(server.password_file()));
        const ToolProcess init = tool({"records", "init", "--database", server.url()});
        QVERIFY2(init.finished && init.exit_code == 0, init.transcript().constData());
    }

    // QtTest calls this after every test row, passed or failed, including those that never called
    // set_up(), so tear_down() has to cope with nothing being set up.
    void cleanup() { tear_down(); }

    // Runs init on the schema that initTestCase() already made. It must succeed, report version 2
    // and print nothing on standard error.
    void init_again_changes_nothing()
    {
        const ToolProcess again = tool({"records", "init", "--json", "--database", server.url()});
        QVERIFY2(again.finished && again.exit_code == 0, again.transcript().constData());
        QCOMPARE(again.json_out().value("schema_version").toInt(), 2);
        QVERIFY2(again.err.isEmpty(), again.err.constData());
        RecordsDatabase database;
        RecordsDatabase::Rows rows;
        QVERIFY(database.connect(server.url()));
        QVERIFY(database.query("SELECT count(*), max(version) FROM k7q2_schema", {}, &rows));
        // The schema table holds one row per version, 1 and 2, so the count and the highest are
        // both 2. A step recorded a second time would make the count 3.
        QCOMPARE(rows.values.value(0), (QStringList{"2", "2"}));
    }

    // A database a station made at version 1, holding records, is brought
    // forward by init and keeps them.
    void init_brings_version_one_forward()
    {
        RecordsDatabase admin;
        QVERIFY(admin.connect(server.url()));
        // Two calls, not one string: PostgreSQL runs several statements sent together as one
        // transaction, and neither DROP DATABASE nor CREATE DATABASE may run inside one.
        QVERIFY(admin.execute("DROP DATABASE IF EXISTS k7_version_one") && admin.execute("CREATE DATABASE k7_version_one"));
        // The slash in the pattern keeps the "postgresql" scheme from matching, so only the
        // database name changes.
        const QString url = QString(server.url()).replace("/postgres", "/k7_version_one");
        // If the server's URL ever stopped ending in that name, the replacement would do nothing
        // and the statements below would turn back the schema the other tests share.
        QVERIFY2(url != server.url(), qPrintable(url));
        QVERIFY(tool({"records", "init", "--database", url}).exit_code == 0);
        RecordsDatabase database;
        QVERIFY(database.connect(url));
        // Turns a current schema back into version 1: the report index goes, the older station
        // index returns, and the row for version 2 is removed, so that the next init finds 1 as
        // the highest version.
        QVERIFY2(database.execute("DROP INDEX upgrade_records_report; "
                                  "CREATE INDEX upgrade_records_station ON upgrade_records (station, time); "
                                  "DELETE FROM k7q2_schema WHERE version = 2"),
                 qPrintable(database.error_text()));
        const QString day = work.filePath("version-one.jsonl");
        write_records(day, "v1", 0, 5);
        // Pushed while the schema is still at version 1, so the five rows are already there when
        // init changes it.
        QVERIFY(tool({"records", "push", day, "--database", url}).exit_code == 0);

        const ToolProcess init = tool({"records", "init", "--json", "--database", url});
        QVERIFY2(init.finished && init.exit_code == 0, init.transcript().constData());
        QCOMPARE(init.json_out().value("schema_version").toInt(), 2);
        RecordsDatabase::Rows rows;
        // One row with four answers: 5 records kept, version 2, the report index present once and
        // the station index gone.
        QVERIFY(database.query("SELECT (SELECT count(*) FROM upgrade_records), (SELECT max(version) FROM k7q2_schema), "
                               "(SELECT count(*) FROM pg_indexes WHERE indexname = 'upgrade_records_report'), "
                               "(SELECT count(*) FROM pg_indexes WHERE indexname = 'upgrade_records_station')",
                               {}, &rows));
        QCOMPARE(rows.values.value(0), (QStringList{"5", "2", "1", "0"}));
    }

    // A second push of the same file sends nothing; a line written before
    // records had ids is shipped once too, under an id its bytes give.
    void second_push_ships_nothing_new()
    {
        const QString day = work.filePath("twice.jsonl");
        write_records(day, "twice", 0, 4);
        // The file now has six lines: four stamped ones, one valid record without an id, and one
        // line that is no record.
        QFile old(day);
        QVERIFY(old.open(QIODevice::Append));
        old.write(R"({"schema":1,"result":"verified","time":"2026-12-16T09:00:00+01:00","port":"p","serial":"twice-old","stage":"","code":0,"reason":"","seconds":41})"
                  "\nnot a record\n");
        old.close();
        const ToolProcess first = tool({"records", "push", "--json", day, "--database", server.url()});
        QVERIFY2(first.finished && first.exit_code == 0, first.transcript().constData());
        // Four stamped records plus the one without an id make 5. The sixth line is reported by
        // its number, counted from 1, and does not make the push fail.
        QCOMPARE(first.json_out().value("shipped").toInt(), 5);
        QCOMPARE(first.json_out().value("files").toArray().at(0).toObject().value("not_records").toArray(),
                 QJsonArray{6});
        QFile::remove(day + ".shipped");   // as if the cursor were lost: the database still knows every id
        // The first round has no cursor and offers the whole file again, so only the ids in the
        // table can stop duplicates. The second runs with whatever the first one left beside the
        // file.
        for (int run = 0; run < 2; ++run) {
            const ToolProcess again = tool({"records", "push", "--json", day, "--database", server.url()});
            QVERIFY2(again.finished && again.exit_code == 0, again.transcript().constData());
            QCOMPARE(again.json_out().value("shipped").toInt(), 0);
        }
        // The record without an id has no station field either, so it is found by its serial: 4
        // rows for the station and 1 for the serial.
        QCOMPARE(count_rows("station = $1 OR serial = $2", {"twice", "twice-old"}), qint64(5));
    }

    // Killed at random instants while more lines keep coming, and then let
    // finish: every line of the file is in the table exactly once.
    void push_killed_at_random_instants_ships_each_record_once()
    {
        const QString day = work.filePath("killed.jsonl");
        // A fixed seed gives the same delays on every run, though where in its work a push gets
        // killed still depends on the machine.
        QRandomGenerator random(36);
        constexpr int kKills = 24;
        constexpr int kLinesPerRound = 1500;
        // Both the number of lines so far and the number of the next record. After 24 rounds of
        // 1500 it is 36000, the row count expected at the end.
        int written = 0;
        int killed_midway = 0;
        for (int round = 0; round < kKills; ++round) {
            write_records(day, "killed", written, kLinesPerRound);
            written += kLinesPerRound;
            QProcess push;
            push.start(K7_DIST_DIR "/k7q2tool", {"records", "push", day, "--database", server.url(), "--log",
                                                 work.filePath("killed.log")});
            QVERIFY(push.waitForStarted());
            // Waits 5 to 399 milliseconds. A push that is done by then counts as finished; any
            // other is killed wherever it happens to be.
            if (!push.waitForFinished(int(random.bounded(5, 400)))) {
                push.kill();   // SIGKILL
                ++killed_midway;
            }
            // Collects the killed process before the next round, so that two pushes never work on
            // the same file and cursor at once.
            push.waitForFinished();
        }
        // At least 12 of the 24 pushes must have been cut short, or the test would show little
        // about interruption. If pushes become much faster, the delays or the lines per round have
        // to be adjusted.
        QVERIFY2(killed_midway >= kKills / 2, qPrintable(QString::number(killed_midway)));
        const ToolProcess last = tool({"records", "push", day, "--database", server.url()});
        QVERIFY2(last.finished && last.exit_code == 0, last.transcript().constData());
        QCOMPARE(count_rows("station = $1", {"killed"}), qint64(written));
        QCOMPARE(count_rows("station = $1 AND serial LIKE 'killed-%'", {"killed"}), qint64(written));
        // The cursor beside the day file holds a decimal byte offset. After a complete push it
        // equals the size of the file.
        QFile cursor(day + ".shipped");
        QVERIFY(cursor.open(QIODevice::ReadOnly));
        QCOMPARE(cursor.readAll().trimmed().toLongLong(), QFileInfo(day).size());
    }

    // One box tried at two stations: every attempt, oldest first, with the
    // versions and the signer as recorded; a box never seen is a failure.
    void trace_lists_every_attempt_of_a_box()
    {
        const QString day = work.filePath("trace.jsonl");
        // Number 2 gives a verified attempt at 08:00:02Z, and number 0 below a failed one at
        // 08:00:00Z with code -6. Both get the same serial, so they are two attempts of one box.
        QJsonObject late = record("line-2", 2);
        late.insert("serial", "TRACED");
        late.insert("before", QJsonObject{{"tx1", "V1.0.0.1"}});
        late.insert("after", QJsonObject{{"tx1", "V1.0.0.7"}});
        late.insert("fingerprint", "ab12");
        QJsonObject early = record("line-1", 0);
        early.insert("serial", "TRACED");
        QByteArray lines;
        // The later attempt is written first, so the order checked below cannot come from the
        // order of lines in the file.
        for (const QJsonObject &attempt : {late, early})
            lines += QJsonDocument(RecordIdentity::stamped(attempt)).toJson(QJsonDocument::Compact) + '\n';
        QFile file(day);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size());
        // Closing flushes the buffered lines, so the tool, a separate process, reads the complete
        // file.
        file.close();
        const ToolProcess push = tool({"records", "push", day, "--database", server.url()});
        QVERIFY2(push.finished && push.exit_code == 0, push.transcript().constData());

        const ToolProcess trace = tool({"trace", "TRACED", "--json", "--database", server.url()});
        QVERIFY2(trace.finished && trace.exit_code == 0, trace.transcript().constData());
        const QJsonArray attempts = trace.json_out().value("attempts").toArray();
        QCOMPARE(attempts.size(), 2);
        QCOMPARE(attempts.at(0).toObject().value("station").toString(), QString("line-1"));
        QCOMPARE(attempts.at(0).toObject().value("result").toString(), QString("failed"));
        QCOMPARE(attempts.at(0).toObject().value("code").toInt(), -6);
        QCOMPARE(attempts.at(1).toObject().value("station").toString(), QString("line-2"));
        QCOMPARE(attempts.at(1).toObject().value("after").toObject().value("tx1").toString(), QString("V1.0.0.7"));
        QCOMPARE(attempts.at(1).toObject().value("fingerprint").toString(), QString("ab12"));

        const ToolProcess unknown = tool({"trace", "NEVER-SEEN", "--database", server.url()});
        QCOMPARE(unknown.exit_code, 1);
        QVERIFY2(unknown.failure_line().contains("no attempt of box NEVER-SEEN"), unknown.transcript().constData());
    }

    // A station with [records] database= ships each record after writing it;
    // with the database away it upgrades all the same, says so once, counts
    // what waits, and a later push ships it.
    void station_ships_as_it_upgrades_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("database there") << true;
        QTest::newRow("database away") << false;
    }

    void station_ships_as_it_upgrades()
    {
        QFETCH(bool, reachable);
        // The table is kept between the two rows, so each needs its own serial for the row counts
        // below to hold.
        const QString serial = QStringLiteral("SHIPPED-%1").arg(reachable);
        BoxIdentity identity;
        identity.serial = serial;
        QVERIFY2(set_up(), qPrintable(set_up_failure()));
        const BoxSimulator &plugged = plug_box({}, {}, identity);
        // Nothing is expected to listen on port 1 of this machine, so the connection is refused at
        // once instead of waiting for a timeout.
        const QString away = QStringLiteral("postgresql://k7@127.0.0.1:1/postgres");
        installation->set_setting("records", "database", reachable ? server.url() : away);
        const QString records = installation->file_path("records.jsonl");
        // Not run through tool(): the working directory has to be the installation, whose
        // [records] setting was changed just above.
        const ToolProcess run = ToolProcess::run(K7_DIST_DIR "/k7q2tool",
                                                 {"upgrade", "--all", "--json", "--record", records, "--port",
                                                  plugged.link_path()},
                                                 installation->path(), kRunMsec);
        QVERIFY2(run.finished && run.exit_code == 0, run.transcript().constData());
        // The output is one JSON object per line with the summary last. Without trimmed() the
        // final newline would make the last piece empty.
        const QJsonObject summary =
            QJsonDocument::fromJson(run.out.trimmed().split('\n').last()).object().value("summary").toObject();
        QCOMPARE(summary.value("verified").toInt(), 1);
        // Away, the upgrade still counts as verified and exits with 0; only this counter, a single
        // message on standard error and the missing row show the difference.
        QCOMPARE(summary.value("not_in_database").toInt(), reachable ? 0 : 1);
        QCOMPARE(run.err.count("records database away"), reachable ? 0 : 1);
        QCOMPARE(count_rows("serial = $1", {serial.toUtf8()}), qint64(reachable ? 1 : 0));
        // The record was written to the file although it could not be shipped, so a push of that
        // same file to the real server brings the row in.
        if (!reachable) {
            const ToolProcess push = tool({"records", "push", records, "--database", server.url()});
            QVERIFY2(push.finished && push.exit_code == 0, push.transcript().constData());
            QCOMPARE(count_rows("serial = $1", {serial.toUtf8()}), qint64(1));
        }
    }

    // The same attempts of two stations as files and in the database: the
    // report gives the same figures either way, over a range too, and the
    // database's line per station the figures of that station's file.
    void report_from_the_database_matches_the_report_from_files()
    {
        QRandomGenerator random(7);
        const QStringList stations{"compare-a", "compare-b"};
        // Each entry packs stage, code and reason, separated by slashes: the first splits into
        // "burning", -6 and "box refused". None of the three parts may contain a slash.
        const QStringList kinds{"burning/-6/box refused", "following-box/8/no answer", "verifying/18/wrong version"};
        QStringList files;
        for (const QString &station : stations) {
            QByteArray lines;
            for (int number = 0; number < 300; ++number) {
                QJsonObject attempt = record(station, number);
                // True for 1, 2 and 3, so about three attempts in four pass.
                const bool passed = random.bounded(4) != 0;
                const QStringList kind = kinds.at(random.bounded(kinds.size())).split('/');
                // 300 attempts over 150 values make boxes come back, which lets first-pass and
                // final yield differ. Values 0 to 4, about 10 attempts in 300, become empty
                // serials. Both stations draw from the same CMP-5 to CMP-149, so a box can turn up
                // at both.
                const int box = random.bounded(150);
                attempt.insert("serial", box < 5 ? QString() : QStringLiteral("CMP-%1").arg(box));
                attempt.insert("port", QStringLiteral("/dev/ttyUSB%1").arg(random.bounded(4)));
                // Spread from 06:00:00 to 11:59:59. These times are built as UTC, so toString()
                // writes the "Z" itself, unlike in record().
                attempt.insert("time", QDateTime(QDate(2026, 12, 16), QTime(6, 0), Qt::UTC)
                                           .addSecs(random.bounded(6 * 3600))
                                           .toString(Qt::ISODate));
                attempt.insert("result", passed ? "verified" : "failed");
                attempt.insert("stage", passed ? "succeeded" : kind.at(0));
                attempt.insert("code", passed ? 0 : kind.at(1).toInt());
                attempt.insert("reason", passed ? "" : kind.at(2));
                // From 30.0 to 49.9 in steps of a tenth; dividing by 10.0 rather than 10 keeps the
                // fraction.
                attempt.insert("seconds", 30 + random.bounded(200) / 10.0);
                lines += QJsonDocument(RecordIdentity::stamped(attempt)).toJson(QJsonDocument::Compact) + '\n';
            }
            // Kept in the order of the stations, because the last loop uses one index for both
            // lists.
            files << work.filePath(station + ".jsonl");
            QFile file(files.last());
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size());
        }
        const ToolProcess push = tool(QStringList{"records", "push", "--database", server.url()} + files);
        QVERIFY2(push.finished && push.exit_code == 0, push.transcript().constData());

        // Both stations are named because the table also holds other tests' records, which the two
        // files do not.
        const QStringList from_database{"--database", server.url(), "--station", stations.at(0), "--station",
                                        stations.at(1)};
        // First without limits, then from 07:30 to 10:00, which cuts off attempts at both ends of
        // the six hours.
        for (const QStringList &range : {QStringList(), QStringList{"--since", "2026-12-16T07:30:00Z", "--until",
                                                                    "2026-12-16T10:00:00Z"}}) {
            const ToolProcess by_files = tool(QStringList{"report", "--json"} + range + files);
            const ToolProcess by_database = tool(QStringList{"report", "--json"} + range + from_database);
            QVERIFY2(by_files.exit_code == 0, by_files.transcript().constData());
            QVERIFY2(by_database.exit_code == 0, by_database.transcript().constData());
            QJsonObject expected = by_files.json_out();
            QJsonObject figures = by_database.json_out();
            // Two empty reports would also agree, so the range must hold at least one attempt.
            QVERIFY(expected.value("attempts").toInt() > 0);
            expected.remove("bad_lines");
            figures.remove("bad_lines");
            // Only the database report breaks its figures down by station. That part is taken out
            // here so the rest can be compared key by key.
            const QJsonArray per_station = figures.take("stations").toArray();
            QCOMPARE(per_station.size(), 2);
            // Comparing one figure at a time names the one that differs. The comparison of keys
            // afterwards catches a figure that only the database report has.
            for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
                QVERIFY2(figures.value(it.key()) == it.value(), qPrintable(it.key()));
            QCOMPARE(figures.keys(), expected.keys());
        }
        // Now each station alone: the report from its file against the single line the database
        // report gives for it.
        for (int index = 0; index < stations.size(); ++index) {
            const QJsonObject alone = tool({"report", "--json", files.at(index)}).json_out();
            const ToolProcess one = tool({"report", "--json", "--database", server.url(), "--station", stations.at(index)});
            const QJsonObject line = one.json_out().value("stations").toArray().at(0).toObject();
            QCOMPARE(line.value("station").toString(), stations.at(index));
            for (const char *figure : {"attempts", "boxes", "verified", "failed", "first_pass_yield", "final_yield"})
                QVERIFY2(line.value(figure) == alone.value(figure), figure);
        }
    }

    void texts_from_a_box_reach_the_table_unchanged_data()
    {
        QTest::addColumn<QString>("text");
        // Pasted into a statement, this would end the string literal and begin a new command.
        // Bound as a parameter, it is just a serial.
        QTest::newRow("quotes") << QStringLiteral("K7'); DROP TABLE upgrade_records; --\"");
        QTest::newRow("newlines") << QStringLiteral("K7\nA\r\n0001");
        QTest::newRow("html") << QStringLiteral("<script>alert(1)</script>&amp;");
        // fromUtf8() turns the invalid bytes into replacement characters, so the record already
        // holds those and they must come back unchanged.
        QTest::newRow("not UTF-8") << QString::fromUtf8("K7\xff\xfe\xc3(");
        QTest::newRow("NUL") << QStringLiteral("K7") + QChar(0) + QStringLiteral("A");
    }

    void texts_from_a_box_reach_the_table_unchanged()
    {
        QFETCH(QString, text);
        const QString day = work.filePath(QStringLiteral("hostile-%1.jsonl").arg(QTest::currentDataTag()));
        QJsonObject hostile = record("hostile", 1);
        // The same text goes into two plain columns and into the nested versions, so both ways of
        // storing it are checked.
        hostile.insert("serial", text);
        hostile.insert("model", text);
        hostile.insert("before", QJsonObject{{"tx1", text}});
        // The line is written by RecordFile instead of write_records(), so its handling of these
        // characters is tested along with the push.
        RecordFile file;
        QVERIFY(file.open(day) && file.append(hostile));
        const ToolProcess push = tool({"records", "push", day, "--database", server.url()});
        QVERIFY2(push.finished && push.exit_code == 0, push.transcript().constData());
        // PostgreSQL text cannot hold a NUL, so it is expected back as U+FFFD: K7, NUL, A becomes
        // K7, U+FFFD, A. In the other rows there is no NUL and nothing is replaced.
        const QString stored = QString(text).replace(QChar(0), QChar(QChar::ReplacementCharacter));
        const QByteArray bound = stored.toUtf8();
        QCOMPARE(count_rows("serial = $1 AND model = $1 AND versions_before->>'tx1' = $1", {bound}), qint64(1));
    }

    // The database stopped and started again while a station watches: the
    // box upgraded meanwhile waits in the file, the station says once that
    // the database is away, and ships it when it is back.
    void database_lost_mid_shift_loses_nothing()
    {
        QVERIFY2(set_up(), qPrintable(set_up_failure()));
        BoxIdentity identity;
        identity.serial = QStringLiteral("MID-SHIFT");
        BoxSimulator &plugged = plug_box({}, {}, identity);
        installation->set_setting("records", "database", server.url());
        // Short retry intervals, so that the station notices the returned server well within the
        // wait below.
        installation->set_setting("records", "retry_msec", 100);
        installation->set_setting("records", "retry_longest_msec", 400);
        const QString records = installation->file_path("records.jsonl");
        // Started without waiting for its end, since the station has to keep running while the
        // server and the box go away and return.
        QProcess station;
        station.setWorkingDirectory(installation->path());
        station.start(K7_DIST_DIR "/k7q2tool", {"upgrade", "--watch", "--json", "--record", records, "--port",
                                                plugged.link_path(), "--log", work.filePath("mid-shift.log")});
        const auto rows = [this] { return count_rows("serial = $1", {"MID-SHIFT"}); };
        // Counts line ends, so a half-written record does not count yet. Before the station has
        // created the file the answer is 0.
        const auto lines = [&records] {
            QFile file(records);
            return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
        };
        // A whole upgrade first. The record file is watched until then, not
        // the database: a query each moment would hold up the box simulated
        // on this thread.
        QVERIFY(QTest::qWaitFor([&] { return lines() == 1; }, 2 * kRunMsec));
        // The first upgrade is over by now, so querying from this thread no longer delays the
        // simulated box.
        QVERIFY(QTest::qWaitFor([&] { return rows() == 1; }, kRunMsec));

        // The server goes first, so the second upgrade happens entirely without a database.
        QVERIFY2(server.stop(), qPrintable(server.error_text()));
        plugged.stop();
        QTest::qWait(3000);   // the box unplugged long enough for the station to forget it
        QVERIFY(plugged.start());
        QVERIFY(QTest::qWaitFor([&] { return lines() == 2; }, 2 * kRunMsec));
        // The station keeps the URL it was started with, so the server has to come back at the
        // same address and port.
        QVERIFY2(server.start_again(), qPrintable(server.error_text()));
        // Two rows: the one shipped before the stop and the one that waited in the file.
        QVERIFY(QTest::qWaitFor([&] { return rows() == 2; }, kRunMsec));

        ::kill(pid_t(station.processId()), SIGINT);
        // SIGINT rather than kill(), so that the station can finish in order and print the summary
        // read below.
        QVERIFY(station.waitForFinished(kRunMsec));
        const QByteArray said = station.readAllStandardError();
        const QByteArray out = station.readAllStandardOutput();
        const QByteArray transcript = out + said;
        // However many attempts to connect fail during the outage, it is reported once, and so is
        // the return.
        QVERIFY2(said.count("records database away") == 1, transcript.constData());
        QVERIFY2(said.count("records database back") == 1, transcript.constData());
        const QJsonObject summary =
            QJsonDocument::fromJson(out.trimmed().split('\n').last()).object().value("summary").toObject();
        QVERIFY2(summary.value("verified").toInt() == 2, transcript.constData());
        QVERIFY2(summary.value("not_in_database").toInt() == 0, transcript.constData());
    }

    // The README's roles, run as written: a station may add records and see
    // nothing but their ids; the report may read and add nothing.
    void roles_of_the_readme_keep_stations_to_inserting()
    {
        QFile readme(K7_SOURCE_DIR "/README.md");
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        const QString section = text.mid(text.indexOf("### Many stations"));
        QStringList blocks;
        // Takes the first two SQL blocks after the heading. The opening fence with its newline is
        // 7 characters: with a fence at 100 and the closing one at 250, the block is the 143
        // characters from 107. Changing the README's heading or the order of its blocks changes
        // what runs here.
        for (int at = section.indexOf("```sql\n"); at >= 0 && blocks.size() < 2; at = section.indexOf("```sql\n", at + 1))
            blocks << section.mid(at + 7, section.indexOf("```", at + 7) - at - 7);
        QCOMPARE(blocks.size(), 2);
        QFile passwords(server.password_file());
        QVERIFY(passwords.open(QIODevice::Append));
        // One line per role, with host, port and database left open by asterisks. They must match
        // the passwords in the README's SQL. Appending keeps the server's own entry valid for the
        // other tests.
        passwords.write("*:*:*:k7q2_admin:change-me\n*:*:*:k7q2_station:change-me-too\n*:*:*:k7q2_report:and-me\n");
        passwords.close();
        // Runs a block one statement at a time over a single connection. It splits at every
        // semicolon, so the README's SQL cannot have one inside a literal or a comment.
        const auto run_block = [this](const QString &block, const QString &url) {
            RecordsDatabase database;
            QVERIFY2(database.connect(url), qPrintable(database.error_text()));
            for (const QString &statement : block.split(';', Qt::SkipEmptyParts)) {
                if (!statement.trimmed().isEmpty())
                    QVERIFY2(database.execute(statement), qPrintable(database.error_text()));
            }
        };
        // arg() fills the lowest number first, so the port goes into %1 and %2 stays open. Each
        // later arg() puts a role name there.
        const QString base = QStringLiteral("postgresql://%2@127.0.0.1:%1/k7q2").arg(server.port());
        // The order is fixed: the first block runs as the server's own user, init then logs in to
        // k7q2 as the admin role, and the second block runs as that role once the tables exist.
        run_block(blocks.at(0), server.url());
        const ToolProcess init = tool({"records", "init", "--database", base.arg("k7q2_admin")});
        QVERIFY2(init.exit_code == 0, init.transcript().constData());
        run_block(blocks.at(1), base.arg("k7q2_admin"));

        const QString day = work.filePath("roles.jsonl");
        write_records(day, "roles", 0, 3);
        const ToolProcess by_report = tool({"records", "push", day, "--database", base.arg("k7q2_report")});
        QCOMPARE(by_report.exit_code, 1);
        const ToolProcess by_station = tool({"records", "push", day, "--database", base.arg("k7q2_station")});
        QVERIFY2(by_station.exit_code == 0, by_station.transcript().constData());
        // Without the cursor the station offers all three records again. Its role must get past
        // the ids already stored although it cannot read the other columns.
        QFile::remove(day + ".shipped");
        const ToolProcess again = tool({"records", "push", day, "--database", base.arg("k7q2_station")});
        QVERIFY2(again.exit_code == 0, again.transcript().constData());

        RecordsDatabase station;
        QVERIFY(station.connect(base.arg("k7q2_station")));
        // Each of these must be refused to the station role: reading a column other than the id,
        // deleting and changing.
        QVERIFY(!station.execute("SELECT serial FROM upgrade_records"));
        QVERIFY(!station.execute("DELETE FROM upgrade_records"));
        QVERIFY(!station.execute("UPDATE upgrade_records SET result = 'verified'"));
        const ToolProcess report = tool({"report", "--json", "--database", base.arg("k7q2_report")});
        QVERIFY2(report.exit_code == 0, report.transcript().constData());
        // Three in all: the refused push by the report role added nothing, and neither did the
        // station's second push.
        QCOMPARE(report.json_out().value("attempts").toInt(), 3);
    }

    // sslmode=verify-full: the server's certificate must be signed by the
    // authority named and name the host dialled, or nothing is sent.
    void tls_verify_full_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("own_authority");
        // Part of the message expected from a refused connection; empty means the connection must
        // succeed.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("its authority, its name") << "localhost" << true << QString();
        QTest::newRow("another authority") << "localhost" << false << "certificate verify failed";
        QTest::newRow("another name") << "127.0.0.1" << true << "does not match host name";
    }

    void tls_verify_full()
    {
        QFETCH(QString, host);
        QFETCH(bool, own_authority);
        QFETCH(QString, refusal);
        const QString other_authority = work.filePath("other-authority.crt");
        // Creates a self-signed certificate that did not sign the server's, to be named as the
        // authority in the URL.
        if (!own_authority) {
            QProcess openssl;
            openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                      "/CN=elsewhere", "-keyout", work.filePath("other.key"), "-out", other_authority});
            QVERIFY(openssl.waitForFinished() && openssl.exitCode() == 0);
        }
        const QString url = QStringLiteral("postgresql://k7@%1:%2/postgres?sslmode=verify-full&sslrootcert=%3")
                                .arg(host)
                                .arg(server.port())
                                .arg(own_authority ? server.authority_file() : other_authority);
        // init serves as the probe because it has to connect, and on a schema that is already
        // current it changes nothing.
        const ToolProcess init = tool({"records", "init", "--database", url});
        if (!refusal.isEmpty()) {
            QCOMPARE(init.exit_code, 1);
            QVERIFY2(init.failure_line().contains(refusal), init.transcript().constData());
            return;
        }
        QVERIFY2(init.exit_code == 0, init.transcript().constData());
        RecordsDatabase database;
        RecordsDatabase::Rows rows;
        QVERIFY(database.connect(url));
        // Asks the server about this very connection. PostgreSQL writes true as "t", so the
        // session is encrypted.
        QVERIFY(database.query("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()", {}, &rows));
        QCOMPARE(rows.values.value(0).value(0), QString("t"));
    }

    // Wrong in the URL, wrong in PGPASSWORD, right from PGPASSFILE: no
    // output, --verbose echo or log holds the password.
    void password_never_shown_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("in_url");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong in the URL") << QStringLiteral("Wr0ng-s3cret-in-url") << true << 1;
        QTest::newRow("wrong in PGPASSWORD") << QStringLiteral("Wr0ng-s3cret-in-env") << false << 1;
        // QtTest calls data functions after initTestCase(), so the server's password is already
        // set when it is read here.
        QTest::newRow("right, from PGPASSFILE") << server.password() << false << 0;
    }

    void password_never_shown()
    {
        QFETCH(QString, password);
        QFETCH(bool, in_url);
        QFETCH(int, status);
        QString url = server.url();
        // libpq takes a password from the URL before PGPASSWORD, and that before the password
        // file. Both wrong ones therefore win over the right one, which is still in the file.
        if (in_url)
            url.replace("k7@", "k7:" + password + "@");
        else if (password != server.password())
            qputenv("PGPASSWORD", password.toUtf8());
        const QString log = work.filePath(QStringLiteral("password-%1.log").arg(QTest::currentDataTag()));
        // Starts from an empty log, so that what is read below comes from these two runs only.
        QFile::remove(log);
        QList<ToolProcess> runs;
        for (const QStringList &command : {QStringList{"records", "init"}, QStringList{"records", "push", work.path()}})
            runs << ToolProcess::run(K7_DIST_DIR "/k7q2tool",
                                     command + QStringList{"--verbose", "--database", url, "--log", log},
                                     work.path(), kRunMsec);
        // Cleared before the first check, since a failing check leaves the function and the wrong
        // password would then stay in force for whatever runs next.
        qunsetenv("PGPASSWORD");
        QFile written_log(log);
        const QByteArray logged = written_log.open(QIODevice::ReadOnly) ? written_log.readAll() : QByteArray();
        for (const ToolProcess &run : runs) {
            QCOMPARE(run.exit_code, status);
            QVERIFY2(!run.transcript().contains(password.toUtf8()), run.transcript().constData());
            // Makes sure the run failed over the password. A failure before that point would say
            // nothing about whether the password is kept out of the messages.
            if (status != 0)
                QVERIFY2(run.err.contains("password authentication failed"), run.err.constData());
        }
        QVERIFY2(!logged.contains(password.toUtf8()), logged.constData());
    }
};

// The class with Q_OBJECT is declared in this source file rather than a header, so moc's output
// for it has to be included here, after the class.
QTEST_MAIN(TestCliRecords)
#include "tst_cli_records.moc"
