/*
 * Checks a TimeOut that is armed with milliseconds or seconds and then asked whether it has
 * expired. Most tests run on the real clock with short sleeps, while the rounding of elapsed
 * seconds is checked with fixed time stamps. Rows carry the unit as a number and arm() picks the
 * setter from it, so one test body covers both setters.
 */
#include "logcapture.h"
#include "utilities/timeout.h"

#include <QElapsedTimer>
#include <QtTest>

class TestTimeOut : public QObject
{
    Q_OBJECT

private:
    // Stored in the data rows as int and cast back with Unit(unit), which spares registering the
    // enum as a metatype.
    enum Unit { kMsec, kSec };

    // Passes on the setter's answer: true when the duration was accepted, false when it was
    // refused, as for 0.
    static bool arm(TimeOut &timeout, Unit unit, int value)
    {
        return unit == kMsec ? timeout.set_time_out_msec(value) : timeout.set_time_out_sec(value);
    }

private slots:
    void a_new_time_out_reads_expired()
    {
        TimeOut timeout;
        QVERIFY(timeout.is_time_out());
    }

    void expires_after_its_duration_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("duration_msec");
        QTest::newRow("300 ms") << int(kMsec) << 300 << 300;
        QTest::newRow("1000 ms") << int(kMsec) << 1000 << 1000;
        // The duration is repeated in milliseconds so that the test compares in one unit: 2 s
        // becomes 2000.
        QTest::newRow("2 s") << int(kSec) << 2 << 2000;
    }

    // Sampled against an outer clock started before the arming: an expired
    // answer is only allowed once the outer clock has seen the duration, and
    // an unexpired one only while less than the duration has passed since
    // the arming returned. These hold however late the samples come.
    void expires_after_its_duration()
    {
        QFETCH(int, unit);
        QFETCH(int, value);
        QFETCH(int, duration_msec);
        QElapsedTimer outer;
        outer.start();
        TimeOut timeout;
        QVERIFY(arm(timeout, Unit(unit), value));
        const qint64 armed_at = outer.elapsed();
        int unexpired_samples = 0;
        for (;;) {
            // The answer is given at some moment between the two readings. An expired answer is
            // judged by the later reading and an unexpired one by the earlier, so a pause between
            // the calls cannot turn a correct answer into a false failure of these two bounds.
            const qint64 before = outer.elapsed();
            const bool expired = timeout.is_time_out();
            const qint64 after = outer.elapsed();
            if (expired) {
                QVERIFY2(after >= duration_msec, qPrintable(QString::number(after)));
                // Upper bound at 1.8 times the duration, multiplied first to stay in integers: 300
                // ms gives 540, 2000 ms gives 3600.
                QVERIFY2(after <= duration_msec * 18 / 10, qPrintable(QString::number(after)));
                break;
            }
            QVERIFY2(before - armed_at <= duration_msec, qPrintable(QString::number(before - armed_at)));
            ++unexpired_samples;
            // Sleeps a tenth of the duration, 30 ms for the 300 ms row, so several unexpired
            // samples come before the expiry.
            QTest::qSleep(duration_msec / 10);
        }
        // Without this, a time-out that expired at once could not be told from one that was seen
        // waiting.
        QVERIFY(unexpired_samples > 0);
        QVERIFY2(timeout.is_time_out(), "expiry is not undone by asking again");
    }

    void zero_is_refused_and_the_earlier_arming_stays_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("message");
        QTest::newRow("msec") << int(kMsec)
                              << "TimeOut::set_time_out_msec(): timeout set is invalid, wrong data is 0";
        QTest::newRow("sec") << int(kSec) << "TimeOut::set_time_out_sec(): timeout set is invalid, wrong data is 0";
    }

    void zero_is_refused_and_the_earlier_arming_stays()
    {
        QFETCH(int, unit);
        QFETCH(QString, message);
        LogCapture log;
        TimeOut unarmed;
        QVERIFY(!arm(unarmed, Unit(unit), 0));
        QVERIFY2(unarmed.is_time_out(), "a refused arming does not arm");

        TimeOut armed;
        // A minute is far longer than the test runs, so an expired answer below could only mean
        // that the refused call had disturbed this arming.
        QVERIFY(armed.set_time_out_msec(60000));
        QVERIFY(!arm(armed, Unit(unit), 0));
        QVERIFY(!armed.is_time_out());
        // Two refusals were made since the capture began, one on each object, and each must log
        // the message of the setter that was called.
        QCOMPARE(log.count(message), 2);
    }

    void negative_durations_expire_at_once_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("value");
        // Unlike zero, negative values are accepted: arm() returns true and the time-out reads
        // expired straight away.
        QTest::newRow("-5 ms") << int(kMsec) << -5;
        QTest::newRow("-1 s") << int(kSec) << -1;
    }

    void negative_durations_expire_at_once()
    {
        QFETCH(int, unit);
        QFETCH(int, value);
        TimeOut timeout;
        QVERIFY(arm(timeout, Unit(unit), value));
        QVERIFY(timeout.is_time_out());
    }

    void rearming_an_expired_time_out_restarts_it()
    {
        TimeOut timeout;
        QVERIFY(timeout.set_time_out_msec(1));
        QTest::qSleep(5);
        QVERIFY(timeout.is_time_out());
        QVERIFY(timeout.set_time_out_sec(60));
        QVERIFY(!timeout.is_time_out());
    }

    void elapsed_seconds_drop_the_milliseconds_first_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("seconds");
        // A whole number of seconds, so the offsets added below decide the millisecond part alone.
        const qint64 ten_o_clock = Q_INT64_C(1781604000000);
        // Only 200 ms apart, but the second changes from 0 to 1, so the result is 1. The next row
        // spans 899 ms within one second and gives 0.
        QTest::newRow(".900 to 1.100") << ten_o_clock + 900 << ten_o_clock + 1100 << 1;
        QTest::newRow(".100 to .999") << ten_o_clock + 100 << ten_o_clock + 999 << 0;
        QTest::newRow("across midnight") << ten_o_clock + 50399000 << ten_o_clock + 50402500 << 3;
        // The clock moves back four seconds, and the result is held at 0 rather than -4.
        QTest::newRow("clock set back") << ten_o_clock + 5000 << ten_o_clock + 1000 << 0;
    }

    void elapsed_seconds_drop_the_milliseconds_first()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, now);
        QFETCH(int, seconds);
        QCOMPARE(TimeOut::whole_seconds_between(start, now), seconds);
    }

    void elapsed_seconds_count_from_the_last_arming()
    {
        TimeOut timeout;
        // Longer than one second, so at least one second boundary is crossed. The object was never
        // armed, so the count here starts at its construction.
        QTest::qSleep(1100);
        QVERIFY(timeout.get_elapsed_sec() >= 1);
        QVERIFY(timeout.set_time_out_sec(5));
        // Allows 1 because a second boundary may fall right between arming and asking, even if
        // only a moment has passed.
        QVERIFY(timeout.get_elapsed_sec() <= 1);
    }
};

QTEST_GUILESS_MAIN(TestTimeOut)
#include "tst_timeout.moc"
