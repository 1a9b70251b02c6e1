/*
 * Checks the text given for the result code of a device upgrade, taken either from the language
 * settings or from the compiled-in texts. initTestCase writes a settings file into a temporary
 * folder, makes that folder the current and the installation folder, and then loads language 1.
 * Each row passes a code to engine_result_text with one of the two sets of texts and compares the
 * whole string.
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
)";

}

class TestResultText : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir workdir;
    // Owned by this class: made in initTestCase and deleted in cleanupTestCase. It is still null
    // if the set-up fails earlier, and deleting null does nothing.
    LanguageTexts *texts = nullptr;

private slots:
    void initTestCase()
    {
        QDir(workdir.path()).mkdir(QStringLiteral("ini"));
        QFile file(workdir.filePath(QStringLiteral("ini/K7Q2A_upgrader.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kSettings) == kSettings.size());
        // Closing writes out what QFile still buffers, so that load_language finds the whole file.
        file.close();
        QDir::setCurrent(workdir.path());
        InstallationFolder::name_folder(workdir.path());
        Configs::reset_instance();
        texts = new LanguageTexts;
        QCOMPARE(texts->load_language(1), 0);
    }

    void cleanupTestCase()
    {
        delete texts;
        Configs::reset_instance();
        // Leaves workdir before it is removed along with the test object; Windows does not delete
        // a folder that is a process's current one.
        QDir::setCurrent(QDir::tempPath());
    }

    void language_text_of_each_result_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("configuration") << code_of(DeviceUpgrade::Result::kConfigurationUnreadable) << "no configuration";
        QTest::newRow("package") << code_of(DeviceUpgrade::Result::kPackageNotBuilt) << "no package";
        QTest::newRow("box timed out") << code_of(DeviceUpgrade::Result::kBoxTimedOut) << "box timed out";
        QTest::newRow("no port") << code_of(DeviceUpgrade::Result::kNoPort) << "no port";
        QTest::newRow("chip type") << code_of(DeviceUpgrade::Result::kChipTypeRefused) << "chip type refused";
        QTest::newRow("file name and size") << code_of(DeviceUpgrade::Result::kFileNameSizeRefused) << "name and size refused";
        // The entry's number is the code without its sign: kFileRefused is -7, as its built-in
        // text below shows, and gives error_msg_7.
        QTest::newRow("file") << code_of(DeviceUpgrade::Result::kFileRefused) << "file refused";
        QTest::newRow("image missing") << code_of(DeviceUpgrade::Result::kImageMissing) << "image missing";
        QTest::newRow("stored package") << code_of(DeviceUpgrade::Result::kStoredPackageNotBurnt) << "stored package not burnt";
        // The settings end at error_msg_10, so -11 falls back to the general error_msg_9 with the
        // code added.
        QTest::newRow("beyond the table") << -11 << "failed -11";
        // The sign counts: 3 must not pick error_msg_3, which would say that the box timed out.
        QTest::newRow("not a failure") << 3 << "failed 3";
    }

    void language_text_of_each_result()
    {
        QFETCH(int, result);
        QFETCH(QString, text);
        QCOMPARE(engine_result_text(result, ResultTexts::of_language(*texts)), text);
    }

    // The direct burn keeps its compiled-in texts whatever the language.
    void built_in_text_of_a_result_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        // The built-in texts carry the code even where the result has a text of its own, unlike
        // the language texts above.
        QTest::newRow("success") << code_of(DeviceUpgrade::Result::kSucceeded) << "烧录成功 0";
        QTest::newRow("file") << code_of(DeviceUpgrade::Result::kFileRefused) << "烧录失败，文件错误 -7";
        // This result has no built-in text of its own, so it gets the general one with its code,
        // although the language settings do name it.
        QTest::newRow("image missing") << code_of(DeviceUpgrade::Result::kImageMissing) << "烧录失败 -8";
        QTest::newRow("beyond the table") << -11 << "烧录失败 -11";
    }

    void built_in_text_of_a_result()
    {
        QFETCH(int, result);
        QFETCH(QString, text);
        QCOMPARE(engine_result_text(result, ResultTexts::built_in()), text);
    }
};

QTEST_GUILESS_MAIN(TestResultText)
#include "tst_resulttext.moc"
