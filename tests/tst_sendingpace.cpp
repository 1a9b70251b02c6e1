/*
 * Gives SendingPace a package size and one report of bytes sent over elapsed milliseconds, then
 * compares its answers with a table row. Each row uses a fresh object, started with the total
 * before the report. Rates are cut to whole bytes per second, and times left are rounded up.
 */
#include "window/sendingpace.h"

#include <QtTest>

// The pace of a package going out, the time left at it, and when it is
// slow enough to tell the operator.
class TestSendingPace : public QObject
{
    Q_OBJECT

private slots:
    void pace_and_time_left_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("msec");
        QTest::addColumn<bool>("known");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("left");
        QTest::addColumn<bool>("crawls");
        // The figures are worked out even while is_known() is false: (474002 - 2048) / 1024 is
        // 460.9, so 461 s.
        QTest::newRow("too early to tell") << qint64(474002) << qint64(2048) << qint64(2000) << false << qint64(1024)
                                           << qint64(461) << false;
        QTest::newRow("at a real line's pace") << qint64(474002) << qint64(102400) << qint64(10000) << true
                                               << qint64(10240) << qint64(37) << false;
        QTest::newRow("acknowledgements 1.5 s late") << qint64(474002) << qint64(50 * 1024) << qint64(75000) << true
                                                     << qint64(682) << qint64(620) << true;
        // With the row above, this brackets the limit for crawling: 682 bytes per second crawls,
        // 1152 does not.
        QTest::newRow("just above a tenth of the line") << qint64(474002) << qint64(11520) << qint64(10000) << true
                                                        << qint64(1152) << qint64(402) << false;
        // A zero rate cannot be divided by, so the time left is -1.
        QTest::newRow("nothing gone yet") << qint64(474002) << qint64(0) << qint64(4000) << true << qint64(0)
                                          << qint64(-1) << true;
    }

    void pace_and_time_left()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, sent);
        QFETCH(qint64, msec);
        QFETCH(bool, known);
        QFETCH(qint64, rate);
        QFETCH(qint64, left);
        QFETCH(bool, crawls);
        SendingPace pace;
        pace.start(total);
        pace.sent(sent, msec);
        QCOMPARE(pace.is_known(), known);
        QCOMPARE(pace.bytes_per_second(), rate);
        QCOMPARE(pace.seconds_left(), left);
        QCOMPARE(pace.crawls(), crawls);
    }
};

QTEST_GUILESS_MAIN(TestSendingPace)
#include "tst_sendingpace.moc"
