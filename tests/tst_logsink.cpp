/*
 * Checks byte for byte what LogSink writes to its log file and to its echo stream. The handler is
 * installed once for the whole run, with a temporary folder as the place of the log, and the tests
 * then send messages and read back what was added. They share one read mark, so their order
 * matters: the first test expects the text put there during set-up, and a test that leaves bytes
 * unread would spoil the next comparison.
 */
#include "utilities/logentry.h"
#include "utilities/logsink.h"
#include "utilities/installationfolder.h"
#include "utilities/terminaltext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

class TestLogSink : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir workdir;
    FILE *echo = nullptr;
    // Size of debuglog.log at the last read, which is where the next read starts.
    qint64 file_mark = 0;

    // Returns what was added since the last call and moves the mark to the end of the file. A file
    // that cannot be opened gives an empty array and leaves the mark where it was.
    QByteArray new_file_bytes()
    {
        QFile file(workdir.filePath("debuglog.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(file_mark);
        const QByteArray bytes = file.readAll();
        file_mark = file.size();
        return bytes;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(workdir.isValid());
        QVERIFY(QDir::setCurrent(workdir.path()));
        InstallationFolder::name_folder(workdir.path());
        // A log left by an earlier start must be kept and appended to.
        QFile earlier(workdir.filePath("debuglog.log"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier start\n");
        earlier.close();
        // A temporary file stands in for the console, so that a test can read the echo back.
        echo = std::tmpfile();
        LogSink::set_echo_stream(echo);
        LogSink::install();
    }

    void cleanupTestCase()
    {
        // The handler and the echo stream are put back before the stream is closed; otherwise a
        // late message could be written to a closed FILE.
        qInstallMessageHandler(nullptr);
        LogSink::set_echo_stream(stdout);
        std::fclose(echo);
    }

    void first_message_appends_to_an_existing_log()
    {
        qDebug() << "first";
        // The mark is still 0, so the 14 bytes from set-up come back together with the 6 new ones.
        QCOMPARE(new_file_bytes(), QByteArray("earlier start\nfirst\n"));
    }

    void entry_is_empty_line_header_and_indented_items()
    {
        // Must stay directly above the LOG_ENTRY statement, whose own line number the header
        // carries.
        const int line = __LINE__ + 1;
        LOG_ENTRY() << "close window" << Qt::endl << "second" << 5;
        const QByteArray bytes = new_file_bytes();
        const QByteArray header = "[ ../../K7Q2_upgrader/tests/tst_logsink.cpp : " + QByteArray::number(line) + " : entry_is_empty_line_header_and_indented_items \"";
        QVERIFY2(bytes.startsWith("\n" + header), bytes.constData());
        // The time stamp differs in each run, so a pattern checks it. Qt::endl inside an entry
        // becomes CR LF and a tab, after the space that QDebug puts behind an item; the entry
        // itself ends in a bare LF.
        const QRegularExpression shape(QStringLiteral(
            "^\\n\\[ [^\\n]+ \"\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\" \\] \\r\\n\\tclose window \\r\\n\\tsecond 5\\n$"));
        QVERIFY2(shape.match(QString::fromUtf8(bytes)).hasMatch(), bytes.constData());
    }

    void source_path_is_relative_to_the_source_tree()
    {
        QCOMPARE(logentry::source_path("/home/dev/k7/src/process/communication.cpp"),
                 QStringLiteral("../../K7Q2_upgrader/process/communication.cpp"));
        // The last src folder counts: the result is main.cpp, not a/src/main.cpp.
        QCOMPARE(logentry::source_path("/x/src/a/src/main.cpp"), QStringLiteral("../../K7Q2_upgrader/main.cpp"));
        // The two literals are joined during compilation, so K7_SOURCE_ROOT has to be a string
        // literal. Outside src the folder below the root is kept.
        QCOMPARE(logentry::source_path(K7_SOURCE_ROOT "tools/boxsim/boxsimulator.cpp"),
                 QStringLiteral("../../K7Q2_upgrader/tools/boxsim/boxsimulator.cpp"));
        // As a compiler cache with a base folder hands them, from a build folder.
        QCOMPARE(logentry::source_path("../../src/process/communication.cpp"),
                 QStringLiteral("../../K7Q2_upgrader/process/communication.cpp"));
        QCOMPARE(logentry::source_path("../tests/tst_logsink.cpp"),
                 QStringLiteral("../../K7Q2_upgrader/tests/tst_logsink.cpp"));
    }

    void line_breaks_become_crlf_tab()
    {
        qDebug().noquote() << "one\ntwo";
        QCOMPARE(new_file_bytes(), QByteArray("one\r\n\ttwo\n"));
    }

    void console_entries_stay_out_of_the_file()
    {
        LOG_CONSOLE() << "state cmd data correct=" << "b1";
        qDebug() << "the console is not a file";
        // Neither message may reach the file, not even the one sent through plain qDebug, whose
        // text contains the word console.
        QCOMPARE(new_file_bytes(), QByteArray());
    }

    void message_types_get_their_prefixes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("Warning: text\n");
        QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("Critical: text\n");
        QTest::newRow("info") << int(QtInfoMsg) << QByteArray("text\n");
    }

    void message_types_get_their_prefixes()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, expected);
        // Called directly so that the row chooses the type; the text still lands in the same file.
        LogSink::handle_message(QtMsgType(type), QMessageLogContext(), QStringLiteral("text"));
        QCOMPARE(new_file_bytes(), expected);
    }

    void banner_keeps_its_line_breaks()
    {
        // An edit to the banner text has to be matched in these two numbers.
        QCOMPARE(qstrlen(LogSink::banner_block()), 1546u);
        QCOMPARE(QByteArray(LogSink::banner_block()).count("\r\n"), 26);
        LogSink::write_banner();
        const QByteArray bytes = new_file_bytes();
        QVERIFY(bytes.startsWith(LogSink::banner_block()));
        QVERIFY(bytes.contains(" app build  time is "));
        QVERIFY(bytes.endsWith(QByteArray(LogSink::maker_notice()) + " \n\n"));
        // Breaks in a message get a tab after them; those in the banner must not.
        QVERIFY(!bytes.contains("\r\n\t"));
    }

    // In the encoding of the user's locale: UTF-8 here, GBK on a GBK console.
    void echo_is_in_the_terminal_encoding_with_a_newline()
    {
        std::fflush(echo);
        const long before = std::ftell(echo);
        qDebug().noquote() << QStringLiteral("串口");
        std::fflush(echo);
        std::fseek(echo, before, SEEK_SET);
        // Larger than the expected echo (7 bytes in UTF-8), so the read meets the end of the file,
        // after which C allows writing to the stream again.
        char buffer[16] = {};
        const size_t read = std::fread(buffer, 1, sizeof buffer, echo);
        QCOMPARE(QByteArray(buffer, int(read)), TerminalText::encoded(QStringLiteral("串口")) + "\n");
        // Moves the mark past this message, which the next test would otherwise see.
        new_file_bytes();
    }

    // The log named on the command line (k7q2tool --log) takes every message;
    // past 10 MiB it is kept as "<name>.1", replacing an older one, and the
    // new log begins with the banner.
    void a_chosen_log_rotates_past_ten_mebibytes()
    {
        constexpr qint64 kLimit = 10 * 1024 * 1024;
        const QString chosen = workdir.filePath("chosen/upgrade.log");
        QVERIFY(QDir().mkpath(QFileInfo(chosen).path()));
        QFile older(chosen + ".1");
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("an older rotation\n");
        older.close();

        LogSink::set_log_file(chosen);
        qDebug() << "first";
        QFile log(chosen);
        QCOMPARE(log.size(), qint64(6));
        // Brings the file to exactly the limit without logging 10 MiB. The next message still goes
        // into it, because only a size above the limit rotates.
        QVERIFY(log.resize(kLimit));
        qDebug() << "at the limit";
        QVERIFY(log.size() > kLimit);
        QCOMPARE(QFileInfo(chosen + ".1").size(), qint64(18));

        qDebug() << "past it";
        // The 13 bytes are "at the limit" and its newline; the older rotation of 18 bytes has been
        // replaced.
        QCOMPARE(QFileInfo(chosen + ".1").size(), kLimit + 13);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray fresh = log.readAll();
        QVERIFY(fresh.startsWith(LogSink::banner_block()));
        QVERIFY(fresh.contains(QByteArray(LogSink::maker_notice()) + " \n\npast it\n"));
        QVERIFY(fresh.size() < 4096);
        log.close();
        QCOMPARE(new_file_bytes(), QByteArray());

        // Another run sharing the log rotated it: this one follows the name
        // and leaves the kept log alone.
        QFile::remove(chosen + ".1");
        QVERIFY(QFile::rename(chosen, chosen + ".1"));
        qDebug() << "after another run rotated";
        QCOMPARE(QFileInfo(chosen + ".1").size(), qint64(fresh.size()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // An exact comparison: after a rotation by another run this one writes no banner.
        QCOMPARE(log.readAll(), QByteArray("after another run rotated\n"));

        // An empty name leads back to debuglog.log, which received nothing in between.
        LogSink::set_log_file(QString());
        qDebug() << "back";
        QCOMPARE(new_file_bytes(), QByteArray("back\n"));
    }
};

QTEST_GUILESS_MAIN(TestLogSink)
#include "tst_logsink.moc"
