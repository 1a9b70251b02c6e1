/*
 * Runs the built tool as a separate process against record files in a temporary folder and checks
 * its exit code, output streams and written files. The folder is filled once before the tests,
 * which then only read those records, so each test can run alone. Every expected figure follows
 * from three readable attempts by two boxes plus one line cut short.
 */
#include "toolprocess.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// k7q2tool report: a folder of a station's daily files read whole, the
// figures as text and JSON, the hours as CSV, the page, and the command
// lines it refuses.
class TestCliReport : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the records and everything the tool writes go away with
    // it.
    QTemporaryDir work;
    static constexpr int kRunMsec = 60000;

    // The working directory is the temporary folder, which lets the refused command lines use
    // relative names such as "records". The log option comes last and sends the log there too,
    // beside the record folder and not inside it.
    ToolProcess tool(const QStringList &arguments) const
    {
        return ToolProcess::run(QStringLiteral(K7_DIST_DIR "/k7q2tool"),
                                arguments + QStringList{"--log", work.filePath("tool.log")}, work.path(), kRunMsec);
    }

    // Ends the whole run on failure, because a QVERIFY here would only return from this helper and
    // let the tests go on without their input. The name may hold a folder, but that folder must
    // already exist.
    void write(const QString &name, const QByteArray &content) const
    {
        QFile file(work.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(name));
    }

private slots:
    // Two days of a station: box A failed on the first and verified on the
    // second, B verified at once; a file that is not *.jsonl is no record file.
    void initTestCase()
    {
        QVERIFY(QDir(work.path()).mkdir("records"));
        // The attempts straddle midnight UTC: 23:50 and 23:55 fall in one hour and 00:10 in the
        // next, which gives the two per_hour entries.
        write("records/2026-12-15.jsonl",
              R"({"schema":1,"result":"failed","time":"2026-12-15T23:50:00Z","port":"/dev/ttyUSB0","serial":"A","stage":"burning","code":-6,"reason":"box refused","seconds":8})"
              "\n"
              R"({"schema":1,"result":"verified","time":"2026-12-15T23:55:00Z","port":"/dev/ttyUSB1","serial":"B","stage":"","code":0,"reason":"","seconds":41.5})"
              "\n");
        // The second line stops in the middle of a string. It must be listed as bad without
        // failing the report or adding to the attempts.
        write("records/2026-12-16.jsonl",
              R"({"schema":1,"result":"verified","time":"2026-12-16T00:10:00Z","port":"/dev/ttyUSB0","serial":"A","stage":"","code":0,"reason":"","seconds":43})"
              "\n{\"schema\":1,\"result\":\"verif\n");
        write("records/notes.txt", "not a record file\n");
    }

    void folder_report_as_json()
    {
        const ToolProcess run = tool({"report", "--json", work.filePath("records")});
        QVERIFY2(run.finished && run.exit_code == 0, run.transcript().constData());
        QCOMPARE(run.out.count('\n'), 1);   // one compact object on one line
        const QJsonObject report = run.json_out();
        QCOMPARE(report.value("schema").toInt(), 1);
        QCOMPARE(report.value("attempts").toInt(), 3);
        QCOMPARE(report.value("boxes").toInt(), 2);
        QCOMPARE(report.value("verified").toInt(), 2);
        QCOMPARE(report.value("failed").toInt(), 1);
        // Only B verified at its first attempt, so 1 of 2 boxes gives 0.5; A's later success lifts
        // the final yield to 2 of 2 and counts as the one retry.
        QCOMPARE(report.value("first_pass_yield").toDouble(), 0.5);
        QCOMPARE(report.value("final_yield").toDouble(), 1.0);
        QCOMPARE(report.value("retries").toInt(), 1);
        QCOMPARE(report.value("seconds_median").toDouble(), 41.5);
        // A recorded time is expected here, the longest one, and not a value interpolated between
        // 41.5 and 43.
        QCOMPARE(report.value("seconds_p95").toDouble(), 43.0);
        QCOMPARE(report.value("per_hour").toArray().size(), 2);
        // The whole array is compared, so an entry from notes.txt would fail here as well. Lines
        // are counted from 1 within their own file.
        QCOMPARE(report.value("bad_lines").toArray(),
                 (QJsonArray{QJsonObject{{"file", QDir(work.filePath("records")).filePath("2026-12-16.jsonl")},
                                         {"line", 2},
                                         {"reason", "not JSON"}}}));
    }

    void since_keeps_the_later_attempts()
    {
        const ToolProcess run = tool({"report", "--json", "--since", "2026-12-16T00:00:00Z", work.filePath("records")});
        QVERIFY2(run.exit_code == 0, run.transcript().constData());
        QCOMPARE(run.json_out().value("attempts").toInt(), 1);
        // A's failure at 23:50 is cut off, so its attempt at 00:10 becomes its first and the yield
        // rises from 0.5 to 1 of 1.
        QCOMPARE(run.json_out().value("first_pass_yield").toDouble(), 1.0);
    }

    void text_csv_and_page()
    {
        const ToolProcess run = tool({"report", work.filePath("records"), "--csv", work.filePath("hours.csv"),
                                      "--html", work.filePath("report.html")});
        QVERIFY2(run.exit_code == 0, run.transcript().constData());
        QVERIFY(run.out.contains("first-pass yield:  50.0 %"));
        QVERIFY(run.out.contains("1 x  burning, code -6: box refused"));
        QVERIFY(run.out.contains("2026-12-16.jsonl:2"));
        QFile csv(work.filePath("hours.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readLine(), QByteArray("hour,local_hour,attempts,failed\n"));
        // Only the start of the row is compared, since the local hour after it depends on the
        // machine's time zone.
        QVERIFY(csv.readLine().startsWith("2026-12-15T23:00:00Z,"));
        QFile page(work.filePath("report.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        QVERIFY(html.contains("<svg id=\"hours\""));
        QVERIFY(html.contains("<svg id=\"failures\""));
        QVERIFY(!html.contains("<script"));
    }

    void refused_command_lines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("words");
        QTest::newRow("no file") << QStringList{"report"} << "wrong arguments";
        QTest::newRow("missing file") << QStringList{"report", "absent.jsonl"} << "no such record file or folder";
        QTest::newRow("bad since") << QStringList{"report", "records", "--since", "yesterday"} << "not a date or time";
    }

    void refused_command_lines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, words);
        const ToolProcess run = tool(arguments);
        // Exit code 2 stands for a refused command line, apart from the 1 expected when the page
        // cannot be written.
        QCOMPARE(run.exit_code, 2);
        QVERIFY2(run.err.contains(words.toUtf8()), run.transcript().constData());
    }

    // The page is written whole or not at all: a folder that cannot take it
    // leaves nothing behind and says so.
    void page_that_cannot_be_written_is_reported()
    {
        // The folder "absent" is never created, so the records read well and only writing the page
        // can fail.
        const ToolProcess run = tool({"report", work.filePath("records"), "--html", work.filePath("absent/report.html")});
        QCOMPARE(run.exit_code, 1);
        QVERIFY2(run.err.contains("cannot write"), run.transcript().constData());
        QVERIFY(!QFile::exists(work.filePath("absent/report.html")));
    }
};

QTEST_GUILESS_MAIN(TestCliReport)
#include "tst_cli_report.moc"
