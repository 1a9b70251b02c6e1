/*
 * Checks the sentence shown for an engine result, both from a loaded language and from the
 * compiled-in table. A small settings file is written to a temporary folder and loaded once, and
 * its texts name their own entry, so a wrong lookup shows up in the comparison. The data rows then
 * go through engine_result_text, or through transfer_result_text where the cause of a broken link
 * also counts.
 */
#include "core/languagetexts.h"
#include "process/deviceupgrade.h"
#include "process/resulttext.h"
#include "utilities/configs.h"
#include "utilities/installationfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A language whose result texts say which entry they are.
const QByteArray kSettings = R"([language_1]
lan_is_exist=1
error_msg_0="done in %d s"
error_msg_1="no configuration"
error_msg_2="no package"
error_msg_3="box timed out"
error_msg_4="no port"
error_msg_5="chip type refused"
error_msg_6="name and size refused"
error_msg_7="file refused"
error_msg_8="image missing"
error_msg_9="failed"
error_msg_10="stored package not burnt"
op_msg_burn_port_gone="port gone"
)";

}

// Qt Test stores column values by metatype, so both enums have to be declared before addColumn and
// QFETCH can use them. The macro has to stand at global scope, outside the unnamed namespace
// above.
Q_DECLARE_METATYPE(EngineResult)
Q_DECLARE_METATYPE(LinkError)

class TestResultText : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir workdir;
    LanguageTexts *texts = nullptr;

private slots:
    // The order matters: the settings file is complete and closed, and the folder is current and
    // named, before Configs is reset and the language loaded. A load any earlier could not find
    // these texts.
    void initTestCase()
    {
        QDir(workdir.path()).mkdir(QStringLiteral("ini"));
        QFile file(workdir.filePath(QStringLiteral("ini/K7Q2A_upgrader.ini")));
        // Comparing the written size catches a short write here, rather than later as a puzzling
        // missing text.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kSettings) == kSettings.size());
        file.close();
        QDir::setCurrent(workdir.path());
        InstallationFolder::name_folder(workdir.path());
        Configs::reset_instance();
        texts = new LanguageTexts;
        QCOMPARE(texts->load_language(1), 0);
    }

    // Leaves the temporary folder before workdir's destructor removes it, so the process does not
    // sit in a deleted directory. If setup stopped early, texts is still null and deleting it does
    // nothing.
    void cleanupTestCase()
    {
        delete texts;
        Configs::reset_instance();
        QDir::setCurrent(QDir::tempPath());
    }

    void language_text_of_each_result_data()
    {
        QTest::addColumn<EngineResult>("result");
        QTest::addColumn<QString>("text");
        // A result of -n takes error_msg_n: a box that timed out is -3 and reads error_msg_3.
        // Texts found this way are shown as they stand, without the number.
        QTest::newRow("configuration") << (EngineResult::kConfigurationUnreadable) << "no configuration";
        QTest::newRow("package") << (EngineResult::kPackageNotBuilt) << "no package";
        QTest::newRow("box timed out") << (EngineResult::kBoxTimedOut) << "box timed out";
        QTest::newRow("no port") << (EngineResult::kNoPort) << "no port";
        QTest::newRow("chip type") << (EngineResult::kChipTypeRefused) << "chip type refused";
        QTest::newRow("file name and size") << (EngineResult::kFileNameSizeRefused) << "name and size refused";
        QTest::newRow("file") << (EngineResult::kFileRefused) << "file refused";
        QTest::newRow("image missing") << (EngineResult::kImageMissing) << "image missing";
        QTest::newRow("stored package") << (EngineResult::kStoredPackageNotBurnt) << "stored package not burnt";
        // There is no error_msg_11, so the general text of error_msg_9 is used and the number is
        // added to tell such results apart: "failed -11".
        QTest::newRow("beyond the table") << EngineResult(-11) << "failed -11";
        // The sign counts: 3 must not be read as -3, which would give "box timed out".
        QTest::newRow("not a failure") << EngineResult(3) << "failed 3";
    }

    void language_text_of_each_result()
    {
        QFETCH(EngineResult, result);
        QFETCH(QString, text);
        QCOMPARE(engine_result_text(result, ResultTexts::of_language(*texts)), text);
    }

    // The direct burn keeps its compiled-in texts whatever the language.
    void built_in_text_of_a_result_data()
    {
        QTest::addColumn<EngineResult>("result");
        QTest::addColumn<QString>("text");
        // Unlike the language texts, the built-in ones carry the result's number in every row,
        // success included.
        QTest::newRow("success") << (EngineResult::kSucceeded) << "烧录成功 0";
        QTest::newRow("file") << (EngineResult::kFileRefused) << "烧录失败，文件错误 -7";
        // This result has no wording of its own in the built-in table, so it shares the general
        // failure text with -11 and only the number differs.
        QTest::newRow("image missing") << (EngineResult::kImageMissing) << "烧录失败 -8";
        QTest::newRow("beyond the table") << EngineResult(-11) << "烧录失败 -11";
    }

    void built_in_text_of_a_result()
    {
        QFETCH(EngineResult, result);
        QFETCH(QString, text);
        QCOMPARE(engine_result_text(result, ResultTexts::built_in()), text);
    }

    // A transfer whose port went away says so, whichever answer it ended
    // with; a box that kept silent or answered out of step keeps the text
    // of the answer.
    void transfer_text_names_a_vanished_port_data()
    {
        QTest::addColumn<EngineResult>("result");
        QTest::addColumn<LinkError>("cause");
        QTest::addColumn<bool>("built_in");
        QTest::addColumn<QString>("text");
        // The cause wins over the result here: the same "port gone" replaces what would be "box
        // timed out" and, in the next row, "chip type refused".
        QTest::newRow("packets, port gone") << EngineResult::kBoxTimedOut << LinkError::kPortGone << false << "port gone";
        QTest::newRow("chip type, port gone")
            << EngineResult::kChipTypeRefused << LinkError::kPortGone << false << "port gone";
        QTest::newRow("packets, timed out") << EngineResult::kBoxTimedOut << LinkError::kTimedOut << false
                                            << "box timed out";
        QTest::newRow("chip type, wrong reply")
            << EngineResult::kChipTypeRefused << LinkError::kWrongReply << false << "chip type refused";
        // With no link error at all, the text is the one engine_result_text gives for the result.
        QTest::newRow("file refused before asking") << EngineResult::kFileRefused << LinkError::kNone << false
                                                    << "file refused";
        // The number at the end is still that of the result, -3, although the words come from the
        // cause.
        QTest::newRow("built in, port gone") << EngineResult::kBoxTimedOut << LinkError::kPortGone << true
                                             << "烧录失败，收纳盒的串口断开了 -3";
        QTest::newRow("built in, timed out") << EngineResult::kBoxTimedOut << LinkError::kTimedOut << true
                                             << "烧录失败，等待收纳盒接收超时，可能设备已断开 -3";
    }

    void transfer_text_names_a_vanished_port()
    {
        QFETCH(EngineResult, result);
        QFETCH(LinkError, cause);
        QFETCH(bool, built_in);
        QFETCH(QString, text);
        const ResultTexts table = built_in ? ResultTexts::built_in() : ResultTexts::of_language(*texts);
        QCOMPARE(transfer_result_text(result, cause, table), text);
    }
};

QTEST_GUILESS_MAIN(TestResultText)
#include "tst_resulttext.moc"
