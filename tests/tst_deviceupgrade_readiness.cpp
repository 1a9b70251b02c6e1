#include "enginefixture.h"
#include "linkwait.h"
#include "logcapture.h"
#include "process/protocol.h"
#include "process/runtimings.h"

#include <QElapsedTimer>
#include <QtTest>

// A box whose port opens but whose firmware never answers: the engine asks
// for its version until the run's readiness bound (a whole minute as
// shipped), sleeping between attempts, and gives up without sending anything
// else. On its own, because it takes that bound.
class TestDeviceUpgradeReadiness : public QObject
{
    Q_OBJECT

private slots:
    void silent_box_is_given_a_minute()
    {
        QCOMPARE(RunTimings().readiness_msec, 60000);
        // A fifth of the shipped minute, with the same demands scaled to it.
        RunTimings timings;
        timings.readiness_msec = 12000;
        const int bound = timings.readiness_msec;
        EngineFixture fixture;
        QVERIFY2(fixture.set_up_with_box(), qPrintable(fixture.set_up_failure()));
        BoxSimulator &box = *fixture.box;
        BoxFaults faults;
        faults.silent = true;
        box.set_faults(faults);
        fixture.make_engine();
        DeviceUpgrade &engine = *fixture.engine;
        engine.set_timings(timings);
        QCOMPARE(fixture.set_process_type(ProcessType::kNormalUpgrade), ProcessTypeSetting::kSet);

        LogCapture log;
        QElapsedTimer clock;
        clock.start();
        const double cpu_before = process_cpu_msec();
        QCOMPARE(engine.start_device_upgrade(), EngineResult::kBoxTimedOut);
        const qint64 elapsed = clock.elapsed();
        const double cpu = process_cpu_msec() - cpu_before;

        QVERIFY2(elapsed >= bound && elapsed < bound + 15000, qPrintable(QString::number(elapsed)));
        QVERIFY(log.contains(QStringLiteral("box comport open but mcu not ready, on real normal")));
        QVERIFY(box.request_count(Protocol::kCmdVersion) >= 50 * bound / 60000);
        QCOMPARE(box.request_count(Protocol::kCmdSnCode), 0);
        QCOMPARE(box.request_count(Protocol::kCmdStoredPackage), 0);
        QCOMPARE(box.request_count(Protocol::kCmdChipType), 0);
        // Waiting sleeps: a spinning wait would use a whole core for the bound.
        QVERIFY2(cpu < 0.5 * double(elapsed), qPrintable(QString::number(cpu)));
    }
};

QTEST_GUILESS_MAIN(TestDeviceUpgradeReadiness)
#include "tst_deviceupgrade_readiness.moc"
