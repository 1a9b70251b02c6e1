/*
 * Checks the yield report from record lines to its figures, and from those to JSON, CSV and an
 * HTML page. Most tests write a JSON-lines file into a temporary folder, have a YieldReport read
 * it through a helper, and compare the results with figures worked out by hand; a few feed records
 * or lines in directly. The time range is set before a file is read. The last test renders the
 * page in a headless browser and looks for the bars by their colour, and is skipped where that
 * browser is not installed.
 */
#include "report/reportpage.h"
#include "report/reporttime.h"
#include "report/yieldreport.h"
#include "station/stationrecords.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The yield report over a record file made for the purpose. Every figure
// expected below is worked out by hand from these lines:
//   box A   08:10 failed (burning -6), 08:20 verified in 40 s
//   box B   08:30 failed (following-box 1), 09:05 failed (burning -6)
//   no serial, port ttyUSB3   09:10 verified in 50 s
//   box C   09:20 verified in 30 s, 10:00 verified in 60 s
//   lines 7, 8 and 9 are not records: cut short, another schema, not JSON.
class TestYieldReport : public QObject
{
    Q_OBJECT

private:
    // One folder serves all the tests and goes away with the test object. Files of the same name
    // are therefore met again by later tests, and each writer has to start its file afresh.
    QTemporaryDir work;

    // Builds one line of a record file. The defaults for stage, code and reason fit a verified
    // run, so only failures spell them out. The port is the same in each record, which matters
    // only where the serial is empty.
    static QByteArray record(const char *time, const char *serial, const char *result, double seconds,
                             const char *stage = "", const char *code = "0", const char *reason = "")
    {
        QJsonObject object{{"schema", 1},       {"result", result}, {"time", time},
                           {"port", "/dev/ttyUSB3"}, {"serial", serial}, {"stage", stage},
                           {"reason", reason},  {"seconds", seconds}};
        bool number = false;
        const int value = QByteArray(code).toInt(&number);
        // A code that reads as an integer is stored as a JSON number, "-6" as -6, and anything
        // else as a string.
        object.insert("code", number ? QJsonValue(value) : QJsonValue(QString::fromLatin1(code)));
        // Compact JSON has no line break of its own, so the added newline makes exactly one record
        // per line.
        return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    }

    // Writes the shift described above the class and returns its path. Opening for writing empties
    // the file first, so a test that appended to it leaves nothing behind for the next call.
    QString fixture() const
    {
        const QString path = work.filePath("shift.jsonl");
        QFile file(path);
        // QVERIFY leaves a function with a bare return, which one that returns a value cannot use;
        // hence qFatal here and in report_of.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the fixture");
        file.write(record("2026-12-16T08:10:00Z", "A", "failed", 12.0, "burning", "-6", "box refused"));
        file.write(record("2026-12-16T08:20:00Z", "A", "verified", 40.0));
        file.write(record("2026-12-16T08:30:00Z", "B", "failed", 70.0, "following-box", "1", "box did not come back"));
        file.write(record("2026-12-16T09:05:00Z", "B", "failed", 9.0, "burning", "-6", "box refused"));
        // With no serial the box is counted by its port, which makes it the fourth box beside A, B
        // and C.
        file.write(record("2026-12-16T09:10:00Z", "", "verified", 50.0));
        file.write(record("2026-12-16T09:20:00Z", "C", "verified", 30.0));
        file.write("{\"schema\":1,\"result\":\"verified\",\"serial\":\"D\"\n");
        file.write("{\"schema\":2,\"result\":\"verified\",\"time\":\"2026-12-16T09:30:00Z\",\"serial\":\"E\"}\n");
        file.write("hello\n");
        // A good record after the three bad lines shows that reading goes on past them.
        file.write(record("2026-12-16T10:00:00Z", "C", "verified", 60.0));
        // The file closes as the function ends, so its buffered lines are written before a caller
        // opens the path.
        return path;
    }

    // The Z at the end of the text makes the parsed time UTC, whatever the zone of the machine.
    static QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

    // A bound left null is passed as an invalid QDateTime, which leaves that side of the range
    // open.
    YieldReport report_of(const QString &path, const char *since = nullptr, const char *until = nullptr) const
    {
        YieldReport report;
        report.set_range(since ? utc(since) : QDateTime(), until ? utc(until) : QDateTime());
        if (!report.add_file(path))
            qFatal("cannot read %s", qPrintable(path));
        return report;
    }

    // Each expected row is {hour, attempts, failed}, the hour in UTC on the fixture's day. A
    // failed comparison returns only from this helper: the calling test is marked as failed but
    // runs on.
    static void compare_hours(const YieldReport &report, const QList<QList<int>> &expected)
    {
        const QList<YieldReport::HourCount> hours = report.per_hour();
        // Comparing the sizes first ends the helper before a shorter expected list could be
        // indexed past its end.
        QCOMPARE(hours.size(), expected.size());
        for (int i = 0; i < hours.size(); ++i) {
            QCOMPARE(hours.at(i).hour, QDateTime(QDate(2026, 12, 16), QTime(expected.at(i).at(0), 0), Qt::UTC));
            QCOMPARE(hours.at(i).attempts, expected.at(i).at(1));
            QCOMPARE(hours.at(i).failed, expected.at(i).at(2));
        }
    }

private slots:
    void figures_of_a_whole_shift()
    {
        const YieldReport report = report_of(fixture());
        // The seven good lines of the fixture; the three bad ones are in no figure.
        QCOMPARE(report.attempts(), 7);
        QCOMPARE(report.boxes(), 4);
        QCOMPARE(report.verified(), 4);
        QCOMPARE(report.failed(), 3);
        QCOMPARE(report.first_pass_yield(), 0.5);   // the port's box and C
        QCOMPARE(report.final_yield(), 0.75);       // all but B
        // Seven attempts less four boxes: A, B and C each came back once.
        QCOMPARE(report.retries(), 3);
        // Only verified runs are timed, so the failures' 12, 70 and 9 seconds are left out. For an
        // even count the lower of the two middle values is taken, 40 and not 45.
        QCOMPARE(report.seconds_median(), 40.0);    // of 30, 40, 50, 60
        QCOMPARE(report.seconds_p95(), 60.0);
        // Hour 8 holds 08:10, 08:20 and 08:30, two of them failed; hour 9 holds 09:05, 09:10 and
        // 09:20, the first of them failed.
        compare_hours(report, {{8, 3, 2}, {9, 3, 1}, {10, 1, 0}});

        const QList<YieldReport::FailureCount> failures = report.failures();
        QCOMPARE(failures.size(), 2);
        // The most frequent failure comes first: A and B failed alike at burning, so they share
        // one entry with a count of 2.
        QCOMPARE(failures.at(0).stage, QStringLiteral("burning"));
        QCOMPARE(failures.at(0).code, QStringLiteral("-6"));
        QCOMPARE(failures.at(0).reason, QStringLiteral("box refused"));
        QCOMPARE(failures.at(0).count, 2);
        QCOMPARE(failures.at(1).stage, QStringLiteral("following-box"));
        QCOMPARE(failures.at(1).count, 1);
    }

    void lines_that_are_not_records_are_named_and_never_boxes()
    {
        const QString path = fixture();
        const YieldReport report = report_of(path);
        QCOMPARE(report.bad_lines().size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(report.bad_lines().at(i).file, path);
            QCOMPARE(report.bad_lines().at(i).line, 7 + i);
        }
    }

    // The station's line naming ports beyond its slots, as the station
    // writes it, is neither an attempt nor a bad line.
    void a_station_notice_is_read_past()
    {
        StationRecords station(work.filePath("station"));
        QVERIFY(station.append_beyond_slots({"/dev/ttyUSB32", "/dev/ttyUSB33"}, 32));
        QFile file(station.today_file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray notice = file.readAll();
        const QString path = fixture();
        QFile shift(path);
        QVERIFY(shift.open(QIODevice::Append));
        // The fixture ends with a newline, so the notice starts on a line of its own.
        shift.write(notice);
        shift.close();

        const YieldReport report = report_of(path);
        QCOMPARE(report.attempts(), 7);
        QCOMPARE(report.boxes(), 4);
        // Still the fixture's own three: a notice taken for a broken record would make a fourth.
        QCOMPARE(report.bad_lines().size(), 3);
        QVERIFY(YieldReport::is_notice(QJsonDocument::fromJson(notice).object()));
    }

    void lines_a_report_cannot_believe_are_bad_lines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("less than no time") << record("2026-12-16T08:30:00Z", "B", "verified", -5) << "seconds out of range";
        // 3.5e9 seconds is about 111 years.
        QTest::newRow("a century") << record("2026-12-16T08:30:00Z", "B", "verified", 3.5e9) << "seconds out of range";
        QTest::newRow("a failure over a century")
            << record("2026-12-16T08:30:00Z", "B", "failed", 3.5e9, "burning", "-6") << "seconds out of range";
        // Written out by hand because record() takes its seconds as a number.
        QTest::newRow("seconds as words")
            << QByteArray("{\"schema\":1,\"result\":\"verified\",\"time\":\"2026-12-16T08:30:00Z\",\"seconds\":\"ten\"}\n")
            << "seconds out of range";
        QByteArray long_record = record("2026-12-16T08:30:00Z", "B", "failed", 9, "burning", "-6", "");
        // The replacement needs the exact text of an empty reason in compact JSON; with a space
        // after the colon nothing would match and the line would stay short.
        long_record.replace("\"reason\":\"\"", "\"reason\":\"" + QByteArray(100 * 1024, 'r') + '"');
        QTest::newRow("a line of 100 KiB") << long_record << "longer than 64 KiB";
        // Without its newline the long line ends with the file, so the limit must also hold where
        // no line end is found.
        QTest::newRow("a line of 100 KiB at the end") << long_record.chopped(1) << "longer than 64 KiB";
    }

    // The line is named with what is wrong with it; the lines around it count.
    void lines_a_report_cannot_believe_are_bad_lines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, reason);
        const QString path = work.filePath("doubtful.jsonl");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(record("2026-12-16T08:10:00Z", "A", "verified", 40));
        file.write(record("2026-12-16T08:20:00Z", "C", "verified", 60));
        file.write(line);
        // A record written after an unfinished line would become part of it, so D follows only a
        // line that ends in a newline.
        if (line.endsWith('\n'))
            file.write(record("2026-12-16T08:40:00Z", "D", "verified", 50));
        file.close();

        const YieldReport report = report_of(path);
        QCOMPARE(report.attempts(), line.endsWith('\n') ? 3 : 2);
        // With D the times are 40, 50 and 60, so the median is 50; without it they are 40 and 60,
        // and the lower one counts.
        QCOMPARE(report.seconds_median(), line.endsWith('\n') ? 50.0 : 40.0);
        QCOMPARE(report.seconds_p95(), 60.0);
        QCOMPARE(report.bad_lines().size(), 1);
        QCOMPARE(report.bad_lines().first().line, 3);
        QCOMPARE(report.bad_lines().first().reason, reason);
    }

    // The range starts after A's failed first attempt and ends before C's retry.
    void a_range_cuts_a_box_attempts()
    {
        // The end is exclusive: C's retry at exactly 10:00:00 is left out. What remains is A at
        // 08:20, B at 08:30 and 09:05, the port's box at 09:10 and C at 09:20.
        const YieldReport report = report_of(fixture(), "2026-12-16T08:15:00Z", "2026-12-16T10:00:00Z");
        QCOMPARE(report.attempts(), 5);
        QCOMPARE(report.boxes(), 4);
        QCOMPARE(report.verified(), 3);
        QCOMPARE(report.failed(), 2);
        QCOMPARE(report.first_pass_yield(), 0.75);   // A's first attempt in the range verified
        QCOMPARE(report.final_yield(), 0.75);
        // Five attempts on four boxes: only B is tried twice within the range.
        QCOMPARE(report.retries(), 1);
        QCOMPARE(report.seconds_median(), 40.0);     // of 30, 40, 50
        QCOMPARE(report.seconds_p95(), 50.0);
        // Hour 10 has no attempt left and gets no row, not a row of zeros.
        compare_hours(report, {{8, 2, 1}, {9, 3, 1}});
        QCOMPARE(report.failures().size(), 2);
        QCOMPARE(report.failures().at(0).stage, QStringLiteral("burning"));   // equal counts: by stage
    }

    // Files need not come in the order of time: the earliest attempt is the first.
    void first_attempt_is_the_earliest_wherever_it_is_read()
    {
        YieldReport report;
        // The later attempt is added first. Taken in reading order, A would have passed first and
        // failed last, turning both yields below around.
        QVERIFY(report.add_record(QJsonDocument::fromJson(record("2026-12-16T11:00:00Z", "A", "verified", 40)).object()));
        QVERIFY(report.add_record(QJsonDocument::fromJson(record("2026-12-16T10:00:00Z", "A", "failed", 9)).object()));
        QCOMPARE(report.first_pass_yield(), 0.0);
        QCOMPARE(report.final_yield(), 1.0);
    }

    void json_carries_every_figure()
    {
        const QJsonObject json = report_of(fixture()).to_json();
        QCOMPARE(json.value("attempts").toInt(), 7);
        QCOMPARE(json.value("first_pass_yield").toDouble(), 0.5);
        // Hours are written in UTC, whatever the local zone.
        QCOMPARE(json.value("per_hour").toArray().first().toObject(),
                 (QJsonObject{{"hour", "2026-12-16T08:00:00Z"}, {"attempts", 3}, {"failed", 2}}));
        // The code is a number again here, although failures() gives it as text.
        QCOMPARE(json.value("failures").toArray().first().toObject(),
                 (QJsonObject{{"stage", "burning"}, {"code", -6}, {"reason", "box refused"}, {"count", 2}}));
        QCOMPARE(json.value("bad_lines").toArray().size(), 3);
        const QJsonObject empty = YieldReport().to_json();
        // With no verified run there is no median, so it is null and not a zero that could pass
        // for a measured time.
        QVERIFY(empty.value("seconds_median").isNull());
        QCOMPARE(empty.value("first_pass_yield").toDouble(), 0.0);
    }

    void range_bounds_are_read_as_people_write_them_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<bool>("good");
        // A QDateTime made from a date and a time alone is local, as is a bound typed without a
        // zone.
        const QDateTime local_midnight(QDate(2026, 12, 16), QTime(0, 0));
        QTest::newRow("date, local") << "2026-12-16" << local_midnight << true;
        QTest::newRow("date and time with a space") << "2026-12-16 08:30" << QDateTime(QDate(2026, 12, 16), QTime(8, 30)) << true;
        QTest::newRow("UTC") << "2026-12-16T08:30:00Z" << utc("2026-12-16T08:30:00Z") << true;
        // 09:30 at one hour ahead of UTC is 08:30 UTC; the comparison is by instant, so the
        // differing offset does not matter.
        QTest::newRow("offset") << "2026-12-16T09:30:00+01:00" << utc("2026-12-16T08:30:00Z") << true;
        // An empty text gives an invalid time just as a bad one may, but no problem text. That
        // text is what tells an open bound from a mistake.
        QTest::newRow("empty is open") << "" << QDateTime() << true;
        QTest::newRow("words") << "yesterday" << QDateTime() << false;
        QTest::newRow("no such day") << "2026-13-40" << QDateTime() << false;
    }

    void range_bounds_are_read_as_people_write_them()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QFETCH(bool, good);
        QString problem;
        const QDateTime parsed = ReportTime::parse(text, &problem);
        QCOMPARE(problem.isEmpty(), good);
        // For a text that is refused only the problem counts; the returned time is not looked at.
        if (good)
            QCOMPARE(parsed, expected);
    }

    // Reasons and file names come from files anybody may have written.
    void the_page_escapes_what_the_records_say()
    {
        YieldReport report;
        // The %1 in the reason must come out unchanged: a page filled in with QString::arg could
        // take it for a placeholder of its own.
        report.add_line(record("2026-12-16T08:10:00Z", "A", "failed", 1, "burning", "-6", "<script>alert(1)</script> %1"),
                        QStringLiteral("x.jsonl"), 1);
        // A line that is not JSON puts its file name on the page, in the list of bad lines, so
        // that name needs escaping as well.
        report.add_line("nonsense", QStringLiteral("<b>.jsonl"), 2);
        const QByteArray page = ReportPage::html(report, QStringLiteral("Upgrade yield"));
        // Stricter than escaping the reason: the page may hold no script element at all, not even
        // one of its own.
        QVERIFY(!page.contains("<script"));
        QVERIFY(page.contains("&lt;script&gt;alert(1)&lt;/script&gt; %1"));
        QVERIFY(page.contains("&lt;b&gt;.jsonl:2"));
        // The SVG namespace is an identifier that a browser does not fetch, so it is the one such
        // text the page may contain.
        QVERIFY(!page.contains("http://") || page.count("http://") == page.count("http://www.w3.org/2000/svg"));
    }

    void csv_has_a_row_per_hour()
    {
        const QList<QByteArray> rows = ReportPage::csv(report_of(fixture())).split('\n');
        QCOMPARE(rows.at(0), QByteArray("hour,local_hour,attempts,failed"));
        // The local hour between the UTC hour and the counts depends on the machine's time zone,
        // so only the two ends of the row are compared.
        QVERIFY(rows.at(1).startsWith("2026-12-16T08:00:00Z,"));
        QVERIFY(rows.at(1).endsWith(",3,2"));
        QCOMPARE(rows.size(), 5);   // header, three hours, the empty rest after the last newline
    }

    // Chromium draws the page as a reader sees it: both charts show their bars.
    void the_page_shows_both_charts_in_a_browser()
    {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (chromium.isEmpty())
            QSKIP("chromium is not installed (scripts/packages.sh lists it for the tests)");
        const QString page = work.filePath("report.html");
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ReportPage::html(report_of(fixture()), QStringLiteral("Upgrade yield")));
        // Closed before the browser starts, which would otherwise find a page still partly in the
        // buffer.
        file.close();
        const QString shot = work.filePath("report.png");
        QProcess browser;
        // The profile lies in the temporary folder, so the run neither uses nor changes the user's
        // own. The screenshot covers just the window, so both charts have to fit into its 1400
        // pixels of height.
        browser.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                 "--user-data-dir=" + work.filePath("profile"), "--hide-scrollbars",
                                 "--window-size=900,1400", "--screenshot=" + shot,
                                 QUrl::fromLocalFile(page).toString()});
        QVERIFY(browser.waitForFinished(60000));
        const QImage image(shot);
        // A browser that failed leaves no readable picture; its error output then becomes the
        // test's message.
        QVERIFY2(!image.isNull(), browser.readAllStandardError().constData());
        // The hours chart has green and red bars; the failures chart red bars
        // of its own, below the first chart's.
        int green_rows = 0;
        int red_rows = 0;
        // -1 stands for a colour not met yet.
        int lowest_green = -1;
        int lowest_red = -1;
        // Counts the rows of pixels that hold a bar colour somewhere, so the totals measure how
        // tall the bars are, not how wide. The colour must match exactly, which leaves out the
        // blended pixels at smoothed edges.
        for (int y = 0; y < image.height(); ++y) {
            bool green = false;
            bool red = false;
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                green = green || pixel == qRgb(0x2e, 0x7d, 0x32);
                red = red || pixel == qRgb(0xc6, 0x28, 0x28);
            }
            green_rows += green ? 1 : 0;
            red_rows += red ? 1 : 0;
            // Rows are scanned from the top and y grows downwards, so the last row assigned is the
            // lowest.
            lowest_green = green ? y : lowest_green;
            lowest_red = red ? y : lowest_red;
        }
        QVERIFY2(green_rows > 20, "no verified bars in the hours chart");
        QVERIFY2(red_rows > 20, "no failed bars");
        // Red has to reach more than 40 pixels below the last green row, so red bars that end
        // level with the green ones are not enough.
        QVERIFY2(lowest_red > lowest_green + 40, "no failures chart below the hours chart");
    }
};

// A core application is enough, as QImage reads and examines a picture without a GUI one; the
// drawing is done in the browser's own process.
QTEST_GUILESS_MAIN(TestYieldReport)
#include "tst_yieldreport.moc"
