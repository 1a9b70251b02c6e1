/*
 * Compares the headline and the next step chosen for a failed run with the text stored under an
 * expected key, so no wording is fixed here and translations may change freely. The tables
 * describe a failure by its stage, the answer of the step, the link error and a few flags. A
 * headline is chosen from these directly, while for the next step FailureKind::kind_of_run first
 * reduces them to one kind, which FailureWording then turns into text. Refused firmware sets take
 * a separate path that fills in names and is checked in five languages. The settings are loaded
 * once, before the first text is looked up.
 */
#include "core/languagetexts.h"
#include "process/deviceupgrade.h"
#include "process/failurewording.h"
#include "process/protocol.h"
#include "installation.h"

#include <QtTest>

#include <memory>

// Both types are used as columns of the data tables, which store their values in QVariant.
Q_DECLARE_METATYPE(StepAnswer)
Q_DECLARE_METATYPE(LinkError)

// How a failed run is worded for the operator: which headline each stage
// gets, and which next step each kind of failure gets, from the same kinds
// the command-line tool gives its hints for.
class TestFailureWording : public QObject
{
    Q_OBJECT

    // The shipped settings, for the texts of every language.
    std::unique_ptr<Installation> installation;

private slots:
    void initTestCase()
    {
        // One installation serves all tests, since they only read texts. K7_DIST_DIR has to be
        // defined by the build.
        installation = std::make_unique<Installation>(QStringLiteral(K7_DIST_DIR));
        QVERIFY(installation->is_valid());
        // Has to come before any LanguageTexts is created, as the texts come from these settings.
        installation->reload_settings();
    }

    void cleanupTestCase()
    {
        // Harmless when initTestCase got no installation made, since resetting an empty pointer
        // does nothing.
        installation.reset();
    }

    // The stage alone does not decide the headline. In kSecondStage a silent box, a missing port
    // and a refused package lead to three different ones. The stage travels as an int and is cast
    // back in the test, so its enum needs no metatype of its own.
    void headline_names_the_stage_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<StepAnswer>("result");
        QTest::addColumn<bool>("box_reported");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("key");
        QTest::newRow("configuration") << int(UpgradeFlow::kPreparing) << StepAnswer(ProcessTypeSetting::kConfigurationMissing)
                                       << false << false << "op_msg_fail_head_preparing";
        QTest::newRow("transfer") << int(UpgradeFlow::kBurning) << StepAnswer(EngineResult::kBoxTimedOut) << false << false
                                  << "op_msg_fail_head_burning";
        // The refused flag is set here to ask for the port headline. Waiting for the box ends with
        // the same kNoPort, but there the headline says that the box did not come back.
        QTest::newRow("port refused") << int(UpgradeFlow::kBurning) << StepAnswer(EngineResult::kNoPort) << false << true
                                      << "op_msg_fail_head_port";
        QTest::newRow("box not back") << int(UpgradeFlow::kWaitingForBox) << StepAnswer(EngineResult::kNoPort) << false
                                      << false << "op_msg_fail_head_box_not_back";
        QTest::newRow("box back but silent after the special stage")
            << int(UpgradeFlow::kSecondStage) << StepAnswer::box_status(Protocol::BoxStatus::kNoAnswer) << false << false
            << "op_msg_fail_head_box_back_silent";
        QTest::newRow("box not back after the special stage")
            << int(UpgradeFlow::kSecondStage) << StepAnswer(EngineResult::kNoPort) << false << false
            << "op_msg_fail_head_box_not_back";
        // From here on the second stage fails for reasons other than the box, and the headline
        // falls back to that of the transfer. A StepAnswer has to remember which kind of answer it
        // holds, because equal numbers from different enums mean different things, as the next row
        // shows.
        QTest::newRow("second package refused") << int(UpgradeFlow::kSecondStage) << StepAnswer(EngineResult::kFileRefused)
                                                << false << false << "op_msg_fail_head_burning";
        // The second stage's configuration refused with the number of the box's silence.
        QTest::newRow("second configuration, not the box's silence")
            << int(UpgradeFlow::kSecondStage) << StepAnswer(ProcessTypeSetting::kUnknownType) << false << false
            << "op_msg_fail_head_burning";
        // The failure the box reports itself and its silence share the stage kFollowingBox, yet
        // get different headlines.
        QTest::newRow("box reported") << int(UpgradeFlow::kFollowingBox) << StepAnswer(FollowResult::kFailed) << true
                                      << false << "op_msg_fail_head_box_reported";
        QTest::newRow("box silent") << int(UpgradeFlow::kFollowingBox)
                                    << StepAnswer::box_status(Protocol::BoxStatus::kNoAnswer) << false << false
                                    << "op_msg_fail_head_box_silent";
        QTest::newRow("versions") << int(UpgradeFlow::kVerifying) << StepAnswer(UnitChecks::kNoRecord) << false << false
                                  << "op_msg_fail_head_versions";
    }

    void headline_names_the_stage()
    {
        QFETCH(int, stage);
        QFETCH(StepAnswer, result);
        QFETCH(bool, box_reported);
        QFETCH(bool, refused);
        QFETCH(QString, key);
        // No language is loaded, so both sides of the comparison use the default one.
        const LanguageTexts texts;
        QCOMPARE(FailureWording::headline(texts, UpgradeFlow::Stage(stage), result, box_reported, refused),
                 texts.text(key));
    }

    // The same answer can need different steps. A transfer that timed out points to a silent box
    // or to a lost port, depending on the link error. A missing port means it was not opened while
    // burning, but that the box is not back while waiting for it.
    void next_step_follows_the_kind_of_failure_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<StepAnswer>("result");
        QTest::addColumn<LinkError>("cause");
        QTest::addColumn<bool>("port_failed");
        QTest::addColumn<bool>("box_reported");
        QTest::addColumn<QString>("key");
        // Shared by the rows in which only the link error or the port_failed flag differs.
        const StepAnswer timed_out = EngineResult::kBoxTimedOut;
        QTest::newRow("box stopped acknowledging") << int(UpgradeFlow::kBurning) << timed_out << LinkError::kTimedOut
                                                   << false << false << "op_msg_hint_box_silent";
        QTest::newRow("port went away, with its words")
            << int(UpgradeFlow::kBurning) << timed_out << LinkError::kPortGone << true << false << "op_msg_hint_port_lost";
        // The link error is enough to recognise a lost port, so port_failed makes no difference
        // between this row and the one before.
        QTest::newRow("port went away, without words")
            << int(UpgradeFlow::kBurning) << timed_out << LinkError::kPortGone << false << false << "op_msg_hint_port_lost";
        QTest::newRow("chip type unanswered, as the box refuses it")
            << int(UpgradeFlow::kBurning) << StepAnswer(EngineResult::kChipTypeRefused) << LinkError::kTimedOut << false
            << false << "op_msg_hint_retry";
        // For a refused chip type the link error does not matter: a timeout and a wrong reply both
        // lead to another try.
        QTest::newRow("chip type answered out of step")
            << int(UpgradeFlow::kBurning) << StepAnswer(EngineResult::kChipTypeRefused) << LinkError::kWrongReply << false
            << false << "op_msg_hint_retry";
        QTest::newRow("port not opened") << int(UpgradeFlow::kBurning) << StepAnswer(EngineResult::kNoPort)
                                         << LinkError::kNone << false << false << "op_msg_hint_port_not_opened";
        QTest::newRow("box not back") << int(UpgradeFlow::kWaitingForBox) << StepAnswer(EngineResult::kNoPort)
                                      << LinkError::kNone << false << false << "op_msg_hint_box_not_back";
        QTest::newRow("box silent") << int(UpgradeFlow::kFollowingBox)
                                    << StepAnswer::box_status(Protocol::BoxStatus::kNoAnswer) << LinkError::kNone << false
                                    << false << "op_msg_hint_box_not_back";
        // The same silence in kFollowingBox gets the step for a box that is not back. After the
        // special stage the box did come back, so it gets its own step.
        QTest::newRow("box back but silent after the special stage")
            << int(UpgradeFlow::kSecondStage) << StepAnswer::box_status(Protocol::BoxStatus::kNoAnswer)
            << LinkError::kNone << false << false << "op_msg_hint_box_back_silent";
        QTest::newRow("box reported") << int(UpgradeFlow::kFollowingBox) << StepAnswer(FollowResult::kFailed)
                                      << LinkError::kNone << false << true << "op_msg_hint_retry";
        QTest::newRow("file refused") << int(UpgradeFlow::kBurning) << StepAnswer(EngineResult::kFileRefused)
                                      << LinkError::kNone << false << false << "op_msg_hint_retry";
        QTest::newRow("versions") << int(UpgradeFlow::kVerifying) << StepAnswer(UnitChecks::kNoRecord)
                                  << LinkError::kNone << false << false << "op_msg_hint_retry";
    }

    void next_step_follows_the_kind_of_failure()
    {
        QFETCH(int, stage);
        QFETCH(StepAnswer, result);
        QFETCH(LinkError, cause);
        QFETCH(bool, port_failed);
        QFETCH(bool, box_reported);
        QFETCH(QString, key);
        const LanguageTexts texts;
        // Link error and flags are used up here. The wording below sees only the kind, so a new
        // cause needs a kind before it can get a text.
        const FailureKind::Kind kind = FailureKind::kind_of_run(UpgradeFlow::Stage(stage), result, cause, port_failed,
                                                                box_reported);
        QCOMPARE(FailureWording::next_step(texts, kind), texts.text(key));
    }

    // Each refusal of a firmware set gets a step that can make the next try
    // pass, naming its file, key or model; in every language.
    void refused_firmware_gets_its_own_step_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("named");
        // Four refusals in five languages make 20 rows. The language is part of the row name, so a
        // failure shows which translation is wrong.
        for (int language = 0; language < 5; ++language) {
            const QByteArray in = " in language " + QByteArray::number(language);
            QTest::newRow("unsigned" + in) << language << int(SetVerdict::kUnsigned) << QString()
                                           << "op_msg_hint_firmware_unsigned" << "K7Q2A";
            // The fingerprint has 64 characters, but the step has to show it in groups of four
            // with colons, so the row looks for the grouped form.
            QTest::newRow("untrusted" + in) << language << int(SetVerdict::kUntrusted) << QString(64, QLatin1Char('a'))
                                            << "op_msg_hint_firmware_untrusted" << "aaaa:aaaa:aaaa:aaaa";
            QTest::newRow("altered" + in) << language << int(SetVerdict::kAltered) << "firmware/tx/tx_01/txapp.bin"
                                          << "op_msg_hint_firmware_altered" << "firmware/tx/tx_01/txapp.bin";
            QTest::newRow("model mismatch" + in) << language << int(SetVerdict::kModelMismatch) << "K7Q2A"
                                                 << "op_msg_hint_firmware_model_mismatch" << "K7Q2B";
        }
    }

    void refused_firmware_gets_its_own_step()
    {
        QFETCH(int, language);
        QFETCH(int, code);
        QFETCH(QString, subject);
        QFETCH(QString, key);
        QFETCH(QString, named);
        LanguageTexts texts;
        // Must come before any text is read, or every row would check the default language.
        texts.load_language(language);
        SetVerdict refused;
        refused.code = SetVerdict::Code(code);
        // Only the field that belongs to the refusal is filled. A step that took its name from
        // another field would lack the expected one.
        refused.fingerprint = code == SetVerdict::kUntrusted ? subject : QString();
        refused.file = code == SetVerdict::kAltered ? subject : QString();
        refused.model = QStringLiteral("K7Q2A");
        refused.box_model = code == SetVerdict::kModelMismatch ? QStringLiteral("K7Q2B") : QString();
        // Outside a model mismatch the box has the model of the firmware, K7Q2A, which the step
        // for an unsigned set must name.
        const QString box_model = refused.box_model.isEmpty() ? QStringLiteral("K7Q2A") : refused.box_model;

        const QString step = FailureWording::firmware_next_step(texts, refused, box_model);
        // Checked separately, because a key without text would give an empty step and hide the
        // real reason.
        QVERIFY(!texts.text(key).isEmpty());
        QVERIFY2(step.contains(named), qPrintable(step));
        // A placeholder still in the text means that the translation expects more arguments than
        // it was given.
        QVERIFY2(!step.contains("%1") && !step.contains("%2"), qPrintable(step));
        QVERIFY(step != texts.op_msg_hint_retry);
        // Every refusal has a step of its own.
        for (const QString &other : {"op_msg_hint_firmware_unsigned", "op_msg_hint_firmware_untrusted",
                                     "op_msg_hint_firmware_altered", "op_msg_hint_firmware_model_mismatch"}) {
            // Compares only the part before the first placeholder, since the rest has been filled
            // in. A text such as "Copy %1 again" is looked for as "Copy ". Where a text begins
            // with a placeholder that part is empty, and every string starts with an empty one, so
            // the second condition lets it pass.
            if (other != key)
                QVERIFY(!step.startsWith(texts.text(other).section("%", 0, 0)) || texts.text(other).startsWith("%"));
        }
    }

    // These two kinds go straight to the wording, as none of the table rows above leads to them.
    void refused_ports_say_what_to_do()
    {
        const LanguageTexts texts;
        QCOMPARE(FailureWording::next_step(texts, FailureKind::kPortHeld), texts.op_msg_hint_port_held);
        QCOMPARE(FailureWording::next_step(texts, FailureKind::kPortForbidden), texts.op_msg_hint_port_forbidden);
    }
};

// No window is opened, so a QCoreApplication is enough even though texts for the operator are
// tested.
QTEST_GUILESS_MAIN(TestFailureWording)
#include "tst_failurewording.moc"
