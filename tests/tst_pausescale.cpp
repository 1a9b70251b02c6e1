/*
 * Feeds a table of values through the environment variable that PauseScale reads and compares the
 * resulting RunTimings with a default-constructed set. Each row starts with the variable unset,
 * sets it when the row carries a value, and only then reads the timings. The pauses have to shrink
 * by the row's percentage, while the limits on waiting have to equal the defaults in every row.
 */
#include "pausescale.h"

#include <QtTest>

// The tool's pauses are a share of the shipped ones only when the variable
// names one; anything else leaves them as a real box needs them.
class TestPauseScale : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row, so a value inherited from the shell cannot reach
    // the "not set" row.
    void init()
    {
        qunsetenv(PauseScale::kVariable);
    }

    void cleanup()
    {
        qunsetenv(PauseScale::kVariable);
    }

    void the_variable_scales_the_pauses_only_data()
    {
        QTest::addColumn<QByteArray>("value");  // empty: not set
        QTest::addColumn<int>("after_burn_msec");
        QTest::addColumn<int>("look_again_msec");
        QTest::newRow("not set") << QByteArray() << 5000 << 500;
        QTest::newRow("a tenth") << QByteArray("10") << 500 << 50;
        QTest::newRow("one percent") << QByteArray("1") << 50 << 5;
        QTest::newRow("99 percent") << QByteArray("99") << 4950 << 495;
        // From here on the value is ignored: 1 to 99 scale, while 0 and 100 already lie outside
        // the range.
        QTest::newRow("zero") << QByteArray("0") << 5000 << 500;
        QTest::newRow("the whole pause") << QByteArray("100") << 5000 << 500;
        QTest::newRow("longer") << QByteArray("200") << 5000 << 500;
        QTest::newRow("negative") << QByteArray("-10") << 5000 << 500;
        QTest::newRow("not a number") << QByteArray("fast") << 5000 << 500;
    }

    void the_variable_scales_the_pauses_only()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, after_burn_msec);
        QFETCH(int, look_again_msec);
        if (!value.isEmpty())
            qputenv(PauseScale::kVariable, value);
        const RunTimings timings = PauseScale::timings_from_environment();
        const RunTimings shipped;
        QCOMPARE(timings.after_burn_msec, after_burn_msec);
        QCOMPARE(timings.look_again_msec, look_again_msec);
        // Recovers the percentage from the expected column: with a shipped pause of 5000, the row
        // for "10" gives 500 * 100 / 5000 = 10, and an ignored value gives 100.
        const int percent = after_burn_msec * 100 / shipped.after_burn_msec;
        // Multiplies before dividing, since percent / 100 in integers would be 0 for every scaled
        // row.
        QCOMPARE(timings.after_special_burn_msec, shipped.after_special_burn_msec * percent / 100);
        QCOMPARE(timings.failed_end_msec, shipped.failed_end_msec * percent / 100);
        QCOMPARE(timings.reopen_after_waiting_msec, shipped.reopen_after_waiting_msec * percent / 100);
        QCOMPARE(timings.reopen_after_silence_msec, shipped.reopen_after_silence_msec * percent / 100);
        QCOMPARE(timings.direct_burn_hold_msec, shipped.direct_burn_hold_msec * percent / 100);
        // What the run waits for stays bounded as shipped.
        QCOMPARE(timings.readiness_msec, shipped.readiness_msec);
        QCOMPARE(timings.port_back_msec, shipped.port_back_msec);
        QCOMPARE(timings.ready_msec, shipped.ready_msec);
        QCOMPARE(timings.finish_msec, shipped.finish_msec);
        QCOMPARE(timings.package_lock_msec, shipped.package_lock_msec);
    }
};

QTEST_GUILESS_MAIN(TestPauseScale)
#include "tst_pausescale.moc"
