#include "core/languagetexts.h"
#include "process/deviceupgrade.h"
#include "process/failurewording.h"
#include "process/protocol.h"

#include <QtTest>

// How a failed run is worded for the operator: which headline each stage
// gets, and which next step each kind of failure gets, from the same kinds
// the command-line tool gives its hints for.
class TestFailureWording : public QObject
{
    Q_OBJECT

private slots:
    void headline_names_the_stage_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("box_reported");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("key");
        QTest::newRow("configuration") << int(UpgradeFlow::kPreparing) << 1 << false << false
                                       << "op_msg_fail_head_preparing";
        QTest::newRow("transfer") << int(UpgradeFlow::kBurning) << code_of(DeviceUpgrade::Result::kBoxTimedOut) << false << false
                                  << "op_msg_fail_head_burning";
        QTest::newRow("port refused") << int(UpgradeFlow::kBurning) << code_of(DeviceUpgrade::Result::kNoPort) << false << true
                                      << "op_msg_fail_head_port";
        QTest::newRow("box not back") << int(UpgradeFlow::kWaitingForBox) << code_of(DeviceUpgrade::Result::kNoPort) << false
                                      << false << "op_msg_fail_head_box_not_back";
        QTest::newRow("box not ready after the special stage")
            << int(UpgradeFlow::kSecondStage) << int(Protocol::BoxStatus::kNoAnswer) << false << false
            << "op_msg_fail_head_box_not_back";
        QTest::newRow("second package refused") << int(UpgradeFlow::kSecondStage) << code_of(DeviceUpgrade::Result::kFileRefused)
                                                << false << false << "op_msg_fail_head_burning";
        QTest::newRow("box reported") << int(UpgradeFlow::kFollowingBox) << code_of(DeviceUpgrade::FollowResult::kFailed) << true
                                      << false << "op_msg_fail_head_box_reported";
        QTest::newRow("box silent") << int(UpgradeFlow::kFollowingBox) << 20 << false << false
                                    << "op_msg_fail_head_box_silent";
        QTest::newRow("versions") << int(UpgradeFlow::kVerifying) << 1 << false << false << "op_msg_fail_head_versions";
    }

    void headline_names_the_stage()
    {
        QFETCH(int, stage);
        QFETCH(int, result);
        QFETCH(bool, box_reported);
        QFETCH(bool, refused);
        QFETCH(QString, key);
        const LanguageTexts texts;
        QCOMPARE(FailureWording::headline(texts, UpgradeFlow::Stage(stage), result, box_reported, refused),
                 texts.text(key));
    }

    void next_step_follows_the_kind_of_failure_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("port_failed");
        QTest::addColumn<bool>("box_reported");
        QTest::addColumn<QString>("key");
        QTest::newRow("box stopped acknowledging") << int(UpgradeFlow::kBurning) << code_of(DeviceUpgrade::Result::kBoxTimedOut)
                                                   << false << false << "op_msg_hint_box_silent";
        QTest::newRow("port went away") << int(UpgradeFlow::kBurning) << code_of(DeviceUpgrade::Result::kBoxTimedOut) << true
                                        << false << "op_msg_hint_port_lost";
        QTest::newRow("port not opened") << int(UpgradeFlow::kBurning) << code_of(DeviceUpgrade::Result::kNoPort) << false << false
                                         << "op_msg_hint_port_not_opened";
        QTest::newRow("box not back") << int(UpgradeFlow::kWaitingForBox) << code_of(DeviceUpgrade::Result::kNoPort) << false
                                      << false << "op_msg_hint_box_not_back";
        QTest::newRow("box silent") << int(UpgradeFlow::kFollowingBox) << 20 << false << false
                                    << "op_msg_hint_box_not_back";
        QTest::newRow("box reported") << int(UpgradeFlow::kFollowingBox) << code_of(DeviceUpgrade::FollowResult::kFailed) << false
                                      << true << "op_msg_hint_retry";
        QTest::newRow("file refused") << int(UpgradeFlow::kBurning) << code_of(DeviceUpgrade::Result::kFileRefused) << false
                                      << false << "op_msg_hint_retry";
        QTest::newRow("versions") << int(UpgradeFlow::kVerifying) << 1 << false << false << "op_msg_hint_retry";
    }

    void next_step_follows_the_kind_of_failure()
    {
        QFETCH(int, stage);
        QFETCH(int, result);
        QFETCH(bool, port_failed);
        QFETCH(bool, box_reported);
        QFETCH(QString, key);
        const LanguageTexts texts;
        const FailureKind::Kind kind = FailureKind::kind_of_run(UpgradeFlow::Stage(stage), result, port_failed,
                                                                box_reported);
        QCOMPARE(FailureWording::next_step(texts, kind), texts.text(key));
    }

    void refused_ports_say_what_to_do()
    {
        const LanguageTexts texts;
        QCOMPARE(FailureWording::next_step(texts, FailureKind::kPortHeld), texts.op_msg_hint_port_held);
        QCOMPARE(FailureWording::next_step(texts, FailureKind::kPortForbidden), texts.op_msg_hint_port_forbidden);
    }
};

QTEST_GUILESS_MAIN(TestFailureWording)
#include "tst_failurewording.moc"
