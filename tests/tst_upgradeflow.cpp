#include "boxesfixture.h"
#include "logcapture.h"
#include "process/devicecheck.h"
#include "process/deviceupgrade.h"
#include "process/packagelock.h"
#include "process/protocol.h"
#include "process/unitchecks.h"
#include "process/upgradeflow.h"
#include "shorttimings.h"
#include "simulatedboxflow.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

Q_DECLARE_METATYPE(UpgradeFlow::Stage)
Q_DECLARE_METATYPE(StepAnswer)
Q_DECLARE_METATYPE(LinkError)

// The upgrade flow without any widget, as the command-line tool runs it:
// the stages it reports, where it stops and with which code.
class TestUpgradeFlow : public QObject, private BoxesFixture
{
    Q_OBJECT

private:
    // The box as a refresh finds it: its entry and its serial-number code record.
    static std::pair<QString, SnCodeInfo> found_box()
    {
        DeviceCheck check;
        const QStringList entries = check.check_K7Q2_devices();
        if (entries.isEmpty())
            return {};
        return {entries.first(), check.get_sn_info_list().first()};
    }

    // A whole run of the flow on the box plugged in, in the built-in language.
    // The versions the package recorded are taken while the engine exists.
    bool run_flow(QVector<int> *packed_versions = nullptr)
    {
        const auto [entry, record] = found_box();
        if (entry.isEmpty())
            return false;
        SimulatedBoxFlow run;
        UpgradeFlow &flow = run.flow;
        connect(&flow, &UpgradeFlow::stage_changed, [&flow, packed_versions](UpgradeFlow::Stage stage) {
            if (stage != UpgradeFlow::kSucceeded || !packed_versions)
                return;
            const UpgradePackagePacker &packer = flow.engine()->package_builder();
            *packed_versions = {packer.versions.tx1, packer.versions.tx2, packer.versions.rx, packer.versions.box,
                                packer.versions.rtx};
        });
        if (flow.run(entry, record))
            return true;
        qWarning() << qPrintable(run.failure_text());
        return false;
    }

    static QByteArray bytes_of(const quint8 (&version)[4])
    {
        return QByteArray(reinterpret_cast<const char *>(version), sizeof version);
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

    // A box that reports an upgrade in progress, or waiting, for ever is
    // followed until the flow's bound, not for the engine's own much longer
    // wait nor a pause past it.
    void a_box_stuck_in_its_upgrade_is_followed_until_the_flows_bound_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("status 5") << 5;
        QTest::newRow("status 12") << 12;
        // Each "waiting" closes the port for a pause that ends at the bound.
        QTest::newRow("waiting") << int(Protocol::BoxStatus::kWaiting);
    }

    void a_box_stuck_in_its_upgrade_is_followed_until_the_flows_bound()
    {
        QFETCH(int, status);
        // The shipped pauses of a box that says "waiting" or keeps silent,
        // each longer than the bound.
        RunTimings shortened = short_timings();
        shortened.finish_msec = 3000;
        shortened.reopen_after_waiting_msec = RunTimings().reopen_after_waiting_msec;
        shortened.reopen_after_silence_msec = RunTimings().reopen_after_silence_msec;
        BoxSimulator &stuck = plug_box();
        const auto [entry, record] = found_box();
        QVERIFY(!entry.isEmpty());
        stuck.set_reply_payload(Protocol::kCmdStatus, QByteArray {char(status), char(40)});
        SimulatedBoxFlow run;
        UpgradeFlow &flow = run.flow;
        flow.set_timings(shortened);
        QElapsedTimer following;
        connect(&flow, &UpgradeFlow::stage_changed, [&following](UpgradeFlow::Stage stage) {
            if (stage == UpgradeFlow::kFollowingBox)
                following.start();
        });

        QVERIFY(!flow.run(entry, record));
        const qint64 followed = following.elapsed();
        QCOMPARE(flow.failed_stage(), UpgradeFlow::kFollowingBox);
        QCOMPARE(stuck.reboot_count(), 1);
        QVERIFY2(followed >= 2900 && followed < 8000, qPrintable(QString::number(followed)));
    }

    void a_lost_last_acknowledgement_is_looked_into_data()
    {
        QTest::addColumn<bool>("box_stays");
        QTest::addColumn<bool>("verified");
        // The box counts the last packet as completing the package, loses
        // its acknowledgement, and upgrades.
        QTest::newRow("the box took the package") << true << true;
        // The box goes away as the last packet arrives and is not seen again.
        QTest::newRow("the box is gone") << false << false;
    }

    // The operator is told what happened to the box, never a plain failure
    // for a box that upgraded.
    void a_lost_last_acknowledgement_is_looked_into()
    {
        QFETCH(bool, box_stays);
        QFETCH(bool, verified);
        RunTimings shortened = short_timings();
        shortened.port_back_msec = 1500;
        BoxUpgradePlan plan;
        plan.waiting_replies = 0;
        BoxSimulator &taking = plug_box({}, plan);
        const auto [entry, record] = found_box();
        QVERIFY(!entry.isEmpty());
        SimulatedBoxFlow run;
        UpgradeFlow &flow = run.flow;
        flow.set_timings(shortened);
        bool armed = false;
        connect(&flow, &UpgradeFlow::burn_progress, [&](BurnStage, int) {
            if (armed)
                return;
            armed = true;
            BoxFaults faults;
            const int last = flow.engine()->file_pieces().size();
            if (box_stays)
                faults.drop_ack_of_packet = last;
            else
                faults.vanish_at_packet = last;
            taking.set_faults(faults);
        });

        QCOMPARE(flow.run(entry, record), verified);
        QVERIFY(armed);
        if (verified) {
            QCOMPARE(taking.reboot_count(), 1);
            QCOMPARE(flow.failed_stage(), UpgradeFlow::kSucceeded);
            return;
        }
        QCOMPARE(flow.failed_stage(), UpgradeFlow::kBurning);
        QVERIFY2(flow.failure_text().contains(run.texts.op_msg_package_maybe_taken), qPrintable(flow.failure_text()));
    }

    void a_box_too_slow_to_tell_its_units_is_named_data()
    {
        QTest::addColumn<int>("reply_delay_ms");
        QTest::newRow("300 ms late") << 300;
        QTest::newRow("900 ms late") << 900;
    }

    // Its late answers are not taken for a missing upgrade file: the question
    // it left unanswered is named, and nothing is sent.
    void a_box_too_slow_to_tell_its_units_is_named()
    {
        QFETCH(int, reply_delay_ms);
        BoxFaults slow;
        slow.reply_delay_ms = reply_delay_ms;
        BoxSimulator &late = plug_box(slow);
        const auto [entry, record] = found_box();
        QVERIFY(!entry.isEmpty());
        SimulatedBoxFlow run;
        UpgradeFlow &flow = run.flow;

        QVERIFY(!flow.run(entry, record));
        QCOMPARE(flow.failed_stage(), UpgradeFlow::kBurning);
        QCOMPARE(flow.failure_answer(), StepAnswer(EngineResult::kBoxTimedOut));
        QVERIFY2(flow.package_problem_text().startsWith("the box did not answer the question for its unit codes"),
                 qPrintable(flow.failure_text()));
        QCOMPARE(late.request_count(Protocol::kCmdChipType), 0);
        QCOMPARE(late.request_count(Protocol::kCmdBurnStored), 0);
    }

    // A package folder whose lock another run keeps stops the burn before
    // anything is sent, naming the lock and the process that keeps it.
    void a_package_lock_kept_by_another_run_is_named_at_the_burn()
    {
        RunTimings shortened = short_timings();
        shortened.package_lock_msec = 300;
        plug_box();
        const QString folder = installation->file_path("internal_upg/K7Q2A");
        PackageLock kept(folder);
        QVERIFY(kept.take(1000, [](int) { return true; }));
        const auto [entry, record] = found_box();
        QVERIFY(!entry.isEmpty());
        SimulatedBoxFlow run;
        UpgradeFlow &flow = run.flow;
        flow.set_timings(shortened);
        QString shown_reason;
        connect(&flow, &UpgradeFlow::failure_reason, [&shown_reason](const QString &text) { shown_reason = text; });

        QVERIFY(!flow.run(entry, record));
        QCOMPARE(flow.failed_stage(), UpgradeFlow::kBurning);
        QCOMPARE(flow.failure_answer(), StepAnswer(EngineResult::kPackageNotBuilt));
        const QString named = QStringLiteral("the package lock %1/.k7q2-package.lock is held by process %2")
                                  .arg(folder)
                                  .arg(QCoreApplication::applicationPid());
        QCOMPARE(flow.package_problem_text(), named);
        QVERIFY2(shown_reason.endsWith(named), qPrintable(shown_reason));
        QCOMPARE(box->request_count(Protocol::kCmdChipType), 0);
        QVERIFY(!QFile::exists(folder + "/K7Q2A_v1.0.0.7.img"));
    }

    // A run stopped while it waits for that lock ends then, not at the
    // lock's bound (the shipped minute).
    void a_run_stopped_while_it_waits_for_the_package_lock_ends_then()
    {
        plug_box();
        PackageLock kept(installation->file_path("internal_upg/K7Q2A"));
        QVERIFY(kept.take(1000, [](int) { return true; }));
        const auto [entry, record] = found_box();
        QVERIFY(!entry.isEmpty());
        SimulatedBoxFlow run;
        UpgradeFlow &flow = run.flow;
        QCOMPARE(flow.run_timings().package_lock_msec, 60000);
        QElapsedTimer since_stop;
        connect(&flow, &UpgradeFlow::stage_changed, [&](UpgradeFlow::Stage stage) {
            if (stage != UpgradeFlow::kBurning)
                return;
            QTimer::singleShot(2000, [&] {
                since_stop.start();
                flow.stop();
            });
        });
        LogCapture log;

        QVERIFY(!flow.run(entry, record));
        QVERIFY(since_stop.isValid());
        QVERIFY2(since_stop.elapsed() < 5000, qPrintable(QString::number(since_stop.elapsed())));
        QVERIFY(log.contains("stopped while waiting for the package folder's lock"));
        QCOMPARE(flow.failed_stage(), UpgradeFlow::kBurning);
        QCOMPARE(box->request_count(Protocol::kCmdChipType), 0);
    }

    void verified_run_reports_every_stage_in_order()
    {
        plug_box({});
        const auto [entry, record] = found_box();
        QVERIFY(!entry.isEmpty());
        SimulatedBoxFlow run;
        UpgradeFlow &flow = run.flow;
        QList<UpgradeFlow::Stage> stages;
        QStringList statuses;
        QList<int> progress;
        QList<UpgradeFlow::Wait> waits;
        connect(&flow, &UpgradeFlow::stage_changed, [&stages](UpgradeFlow::Stage stage) { stages << stage; });
        connect(&flow, &UpgradeFlow::waiting, [&waits](UpgradeFlow::Wait wait) { waits << wait; });
        connect(&flow, &UpgradeFlow::status_text, [&statuses](const QString &text) { statuses << text; });
        connect(&flow, &UpgradeFlow::burn_progress, [&progress](BurnStage, int value) { progress << value; });

        QVERIFY(flow.run(entry, record));

        const QList<UpgradeFlow::Stage> expected = {UpgradeFlow::kPreparing,    UpgradeFlow::kBurning,
                                                    UpgradeFlow::kWaitingForBox, UpgradeFlow::kFollowingBox,
                                                    UpgradeFlow::kVerifying,    UpgradeFlow::kSucceeded};
        QCOMPARE(stages, expected);
        // Every wait after the burn is announced as it begins.
        const QList<UpgradeFlow::Wait> expected_waits = {UpgradeFlow::kBoxRestarting, UpgradeFlow::kPortComingBack,
                                                         UpgradeFlow::kBoxReporting, UpgradeFlow::kBoxUpgrading};
        QCOMPARE(waits, expected_waits);
        QCOMPARE(flow.failed_stage(), UpgradeFlow::kSucceeded);
        QCOMPARE(flow.failure_answer(), StepAnswer());
        QVERIFY(!flow.engine());
        // The final text says the upgrade is complete, with the seconds of the whole run.
        QVERIFY2(QRegularExpression("^升级完成，耗时\\d+ 秒$").match(statuses.last()).hasMatch(),
                 qPrintable(statuses.last()));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 1000);
    }

    void failed_run_names_its_stage_and_code_data()
    {
        QTest::addColumn<BoxFaults>("faults");
        QTest::addColumn<bool>("without_units");
        QTest::addColumn<UpgradeFlow::Stage>("stage");
        QTest::addColumn<StepAnswer>("answer");
        QTest::addColumn<LinkError>("cause");
        QTest::addColumn<QString>("reason");
        BoxFaults name_refused;
        name_refused.refuse_file_name = true;
        QTest::newRow("file name refused") << name_refused << false << UpgradeFlow::kBurning
                                           << StepAnswer(EngineResult::kFileNameSizeRefused) << LinkError::kTimedOut
                                           << "烧录失败，发送升级文件名和大小错误 (-6)";
        // The port that went away is named, not taken for a box that kept silent.
        BoxFaults vanishing;
        vanishing.vanish_at_packet = 3;
        QTest::newRow("port gone mid-transfer") << vanishing << false << UpgradeFlow::kBurning
                                                << StepAnswer(EngineResult::kBoxTimedOut) << LinkError::kPortGone
                                                << "烧录失败，收纳盒的串口断开了 (-3)";
        BoxFaults own_upgrade_failed;
        own_upgrade_failed.fail_code = 7;
        // The operator reads the box's own code, not the engine's answer.
        QTest::newRow("box's own upgrade failed") << own_upgrade_failed << false << UpgradeFlow::kFollowingBox
                                                  << StepAnswer(FollowResult::kFailed) << LinkError::kNone
                                                  << "收纳盒报告升级失败 (7)";
        BoxFaults wrong_versions;
        wrong_versions.wrong_versions_after_upgrade = true;
        QTest::newRow("units report other versions") << wrong_versions << false << UpgradeFlow::kVerifying
                                                     << StepAnswer(UnitChecks::kTx1Differs) << LinkError::kNone
                                                     << "升级后的版本与升级包不一致 (2)";
        // A record in which no unit reports a version confirms nothing.
        QTest::newRow("no unit to compare") << BoxFaults() << true << UpgradeFlow::kVerifying
                                            << StepAnswer(UnitChecks::kNothingCompared) << LinkError::kNone
                                            << "升级未能确认：没有任何单元报告可与升级包比较的版本 (18)";
    }

    void failed_run_names_its_stage_and_code()
    {
        QFETCH(BoxFaults, faults);
        QFETCH(bool, without_units);
        QFETCH(UpgradeFlow::Stage, stage);
        QFETCH(StepAnswer, answer);
        QFETCH(LinkError, cause);
        QFETCH(QString, reason);
        plug_box(faults, {}, without_units ? BoxIdentity::without_units() : BoxIdentity());
        const auto [entry, record] = found_box();
        SimulatedBoxFlow run;
        UpgradeFlow &flow = run.flow;
        QStringList statuses;
        QStringList reasons;
        connect(&flow, &UpgradeFlow::status_text, [&statuses](const QString &text) { statuses << text; });
        connect(&flow, &UpgradeFlow::failure_reason, [&reasons](const QString &text) { reasons << text; });
        LogCapture log;

        QVERIFY(!flow.run(entry, record));

        QCOMPARE(flow.failed_stage(), stage);
        QCOMPARE(flow.failure_answer(), answer);
        QCOMPARE(flow.link_error(), cause);
        QCOMPARE(statuses.last(), run.texts.error_msg_10);
        QCOMPARE(reasons, QStringList{reason});
        QVERIFY(log.contains("upg flag = 1"));
        QVERIFY(log.contains("finish upg"));
        QVERIFY(!flow.engine());
    }

    // A box that cannot report its status, in an installation without the
    // special folder: the whole package goes in one stage, and the box, whose
    // new firmware reports from its reboot on, is followed to the end.
    void box_without_status_and_no_special_folder_is_upgraded_in_one_stage()
    {
        QVERIFY(installation->remove_folder("internal_special_upg"));
        BoxUpgradePlan plan;
        plan.silent_until_reboot = true;
        plug_box({}, plan);
        LogCapture log;

        QVERIFY(run_flow());

        QVERIFY(log.contains("该收纳盒不支持获取升级进度和状态"));
        QVERIFY(!log.contains("特殊升级文件夹存在="));
        QVERIFY(log.contains("set upg process type =  3"));
        QCOMPARE(box->received_file_name(), QStringLiteral("K7Q2A_v1.0.0.7.img"));
        QCOMPARE(box->reboot_count(), 1);
        QCOMPARE(int(box->identity().sn_code.rx_ver[3]), 7);
    }

    void one_transmitter_kit_is_verified_data()
    {
        QTest::addColumn<bool>("legacy_firmware");
        QTest::newRow("box that reports its status") << false;
        QTest::newRow("box that needs the special first stage") << true;
    }

    // The shipped installation upgrades a kit whose second transmitter is
    // absent; the package still carries a TX2 item, which the box leaves alone.
    void one_transmitter_kit_is_verified()
    {
        QFETCH(bool, legacy_firmware);
        BoxUpgradePlan plan;
        plan.legacy_firmware = legacy_firmware;
        plug_box({}, plan, BoxIdentity::without_second_transmitter());
        QVector<int> packed;

        QVERIFY(run_flow(&packed));

        QCOMPARE(packed, (QVector<int>{1107, 1007, 1207, 1307, 1066}));
        const SnCodeInfo after = box->identity().sn_code;
        QCOMPARE(bytes_of(after.tx1_ver), QByteArray::fromHex("01010007"));
        QCOMPARE(bytes_of(after.tx2_ver), QByteArray(4, '\0'));
        QCOMPARE(bytes_of(after.tx2rtx), QByteArray(4, '\0'));
        QCOMPARE(box->reboot_count(), legacy_firmware ? 2 : 1);
    }

    // Folder names above the images are not read: "tx2" in them is not the
    // second transmitter, "txapp" or "rxapp" in them names no unit.
    void installation_under_a_folder_named_like_a_unit_upgrades()
    {
        tear_down();
        QVERIFY2(set_up(QStringLiteral("tx2_station")), qPrintable(set_up_failure()));
        plug_box({});
        QVector<int> packed;

        QVERIFY(run_flow(&packed));

        QCOMPARE(packed, (QVector<int>{1107, 1107, 1207, 1307, 1066}));
        const SnCodeInfo after = box->identity().sn_code;
        QCOMPARE(bytes_of(after.tx2_ver), QByteArray::fromHex("01010007"));
        QCOMPARE(bytes_of(after.box_ver), QByteArray::fromHex("01030007"));
    }

    void shipped_configurations_are_found_by_the_product_model()
    {
        QCOMPARE(UpgradeFlow::get_internal_upg_path(), QString("./internal_upg/K7Q2A/K7Q2A_upg.ini"));
        QCOMPARE(UpgradeFlow::get_internal_special_upg_path(), QString("./internal_special_upg/K7Q2A/K7Q2A_upg.ini"));

        QVERIFY(installation->remove_folder("internal_special_upg"));
        LogCapture log;
        QCOMPARE(UpgradeFlow::get_internal_special_upg_path(), QString());
        QVERIFY(log.contains("file not exist, path =  \"./internal_special_upg/K7Q2A/K7Q2A_upg.ini\""));
    }

    // An image replaced after the set was checked and before it is packed
    // (here at the very moment the burn begins) never reaches the box: what
    // is packed is checked as it is read, and no note names the signer.
    void an_image_swapped_after_the_check_never_reaches_the_box()
    {
        QTemporaryDir kept;
        BoxUpgradePlan plan;
        plan.keep_files_folder = kept.path();
        plug_box({}, plan);
        const auto [entry, record] = found_box();
        QVERIFY(!entry.isEmpty());
        const QString set = QFileInfo(installation->upgrade_ini()).absolutePath();
        const QString image = set + "/firmware/tx/tx_01/txapp.bin";
        SimulatedBoxFlow run;
        bool swapped = false;
        connect(&run.flow, &UpgradeFlow::stage_changed, [&image, &swapped](UpgradeFlow::Stage stage) {
            if (stage != UpgradeFlow::kBurning)
                return;
            QFile original(image);
            QByteArray bytes = original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray();
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
            QSaveFile replacement(image);
            swapped = replacement.open(QIODevice::WriteOnly) && replacement.write(bytes) == bytes.size()
                      && replacement.commit();
        });
        QVERIFY2(!run.flow.run(entry, record), "the swapped image was packed and sent");
        QVERIFY(swapped);
        QCOMPARE(run.flow.failed_stage(), UpgradeFlow::kFirmware);
        QCOMPARE(run.flow.firmware_verdict().code_name(), QStringLiteral("altered"));
        QCOMPARE(run.flow.firmware_verdict().file, QStringLiteral("firmware/tx/tx_01/txapp.bin"));
        QVERIFY(QDir(kept.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(QDir(set).entryList({"*.set.json"}, QDir::Files, QDir::NoSort).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUpgradeFlow)
#include "tst_upgradeflow.moc"
