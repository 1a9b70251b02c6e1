#include "boxesfixture.h"
#include "hostframes.h"
#include "process/devicecheck.h"
#include "process/protocol.h"
#include "simulatedboxflow.h"

#include <QEventLoop>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <memory>

// Two boxes upgraded at once in one process, each whole upgrade on a thread
// of its own, as a station could run them: every link has its own port and
// frame decoder, and the engine and the flow keep their state per run, so
// neither run sees the other's frames or status.
class TestTwoBoxes : public QObject, private BoxesFixture
{
    Q_OBJECT

private:
    struct Outcome
    {
        bool verified = false;
        QString failure;   // where a run that did not verify stopped
    };

    // One whole upgrade, made and run on the calling thread.
    static Outcome upgrade(const PortProbe &probe)
    {
        SimulatedBoxFlow run;
        Outcome outcome;
        outcome.verified = run.flow.run(probe.entry(), probe.sn_info());
        outcome.failure = run.failure_text();
        return outcome;
    }

    // Runs both upgrades on threads of their own while this thread's event
    // loop serves the simulated boxes. The outcomes are handed over under a
    // lock of the test's own, which a race checker sees.
    static std::pair<Outcome, Outcome> upgrade_at_once(const PortProbe &first, const PortProbe &second)
    {
        Outcome outcomes[2];
        QMutex handing_over;
        const auto upgrade_into = [&handing_over](Outcome &outcome, const PortProbe &probe) {
            Outcome ended = upgrade(probe);
            const QMutexLocker lock(&handing_over);
            outcome = ended;
        };
        std::unique_ptr<QThread> threads[2] = {
            std::unique_ptr<QThread>(QThread::create([&] { upgrade_into(outcomes[0], first); })),
            std::unique_ptr<QThread>(QThread::create([&] { upgrade_into(outcomes[1], second); })),
        };
        QEventLoop both_done;
        int running = 2;
        for (const auto &thread : threads) {
            QObject::connect(thread.get(), &QThread::finished, &both_done, [&] {
                if (--running == 0)
                    both_done.quit();
            });
            thread->start();
        }
        both_done.exec();
        for (const auto &thread : threads)
            thread->wait();
        const QMutexLocker lock(&handing_over);
        return {outcomes[0], outcomes[1]};
    }

    // Every byte the box received belongs to a whole, well-formed frame of
    // the tool's, and its packets are numbered from 1 without a gap or a
    // stranger's number among them.
    static void verify_only_its_own_frames(const BoxSimulator &box)
    {
        const QVector<HostFrame> frames = host_frames(box.received_bytes());
        int expected_packet = 1;
        int whole_bytes = 0;
        for (const HostFrame &frame : frames) {
            QVERIFY(frame.checksum_ok);
            whole_bytes += frame.wire.size();
            if (frame.cmd != Protocol::kCmdDataPacket)
                continue;
            QCOMPARE(int(quint8(frame.payload.at(1))), expected_packet & 0xFF);
            ++expected_packet;
        }
        QCOMPARE(whole_bytes, box.received_bytes().size());
        QVERIFY(expected_packet > 1);
    }

private slots:
    void init()
    {
        QVERIFY2(set_up(), qPrintable(set_up_failure()));
    }

    void cleanup()
    {
        tear_down();
    }

    void two_boxes_are_upgraded_at_once_each_on_its_own_thread()
    {
        BoxIdentity second_identity;
        second_identity.serial = QStringLiteral("K7Q2A0000002");
        BoxSimulator &first = plug_box();
        BoxSimulator &second = plug_box({}, {}, second_identity);
        const QList<PortProbe> probes = DeviceCheck::probe_at_once({first.link_path(), second.link_path()});
        QCOMPARE(probes.size(), 2);
        QVERIFY(probes.at(0).answered && probes.at(1).answered);

        const auto [first_outcome, second_outcome] = upgrade_at_once(probes.at(0), probes.at(1));

        QVERIFY2(first_outcome.verified, qPrintable(QStringLiteral("first box ") + first_outcome.failure));
        QVERIFY2(second_outcome.verified, qPrintable(QStringLiteral("second box ") + second_outcome.failure));
        QCOMPARE(first.reboot_count(), 1);
        QCOMPARE(second.reboot_count(), 1);
        QVERIFY(!first.received_file().isEmpty());
        QCOMPARE(second.received_file(), first.received_file());
        verify_only_its_own_frames(first);
        if (QTest::currentTestFailed())
            return;
        verify_only_its_own_frames(second);
    }
};

QTEST_GUILESS_MAIN(TestTwoBoxes)
#include "tst_two_boxes.moc"
