/*
 * Checks LanguageTexts, the record of the window's texts, in three states: new with built-in
 * texts, loaded from a language group, and loaded without a settings file. init() gives each test
 * a fresh folder with kSettings as its settings file and resets Configs, so no settings carry over
 * from the test before. The tests read the texts in three ways that must agree: as fields, by key
 * through text(), and for the results also as the list error_msgs.
 */
#include "core/languagetexts.h"
#include "logcapture.h"
#include "utilities/configs.h"
#include "utilities/installationfolder.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Languages in a small settings file: language_1 complete for the keys it
// names but missing most of them, language_3 declared absent, language_5 with
// a presence value that is not a number, language_6 written before the texts
// the tool gained later (one of them there, but empty).
const QByteArray kSettings = R"([language_1]
lan_is_exist=1
pan_right_btn_refresh="Refresh"
main_use_help="  1. Refresh\r\n\r\n"
error_msg_0="Flashing succeeded in %d s"
error_msg_10="Flashing failed"

[language_3]
lan_is_exist=0
pan_right_btn_refresh="更新"

[language_5]
lan_is_exist=yes
pan_right_btn_refresh="Actualiser"

[language_6]
lan_is_exist=1
op_msg_burning="Upgrading"
error_msg_0="Flashed in %d s"
error_msg_10="Failed"
op_msg_fail_box_silent=""
op_msg_close_confirm="Close anyway"
)";

// The built-in help text byte for byte, including its mix of \r\n and single \n;
// a_new_record_holds_the_built_in_texts() compares it as UTF-8.
const char kUsageHelp[] =
    "  1. 点击刷新按钮，刷新出我司设备，确定好要升级的设备端口号是正确的\r\n\r\n"
    "  2. 点击升级配置，选择解压出的升级文件夹中的K7Q2A_upg.ini文件\r\n\r\n"
    "  3. 点击开始烧录，耐心等待升级包烧录至收纳盒中并等待收纳盒升级成功\r\n\r\n\n"
    "烧录错误信息提示:\n\r\n"
    "  1. 设备断开: 设备在烧录中被断开（拔出USB线）或者收纳盒关机\r\n\r\n"
    "  2. 收纳盒未回应: 收纳盒在烧录中可能关机\r\n\r\n"
    "  3. 升级配置打开失败: 未选择对升级包中的K7Q2A_upg.ini文件\r\n\r\n";

// Reads the results by key, error_msg_0 upwards. Comparing this with error_msgs shows that the
// list was refilled along with the single texts.
QStringList error_fields(const LanguageTexts &texts)
{
    QStringList fields;
    for (int i = 0; i < LanguageTexts::kErrorMessageCount; ++i)
        fields << texts.text(QStringLiteral("error_msg_%1").arg(i));
    return fields;
}

}

class TestLanguageTexts : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> workdir;

    void start_in_new_workdir(bool with_settings)
    {
        // The new folder exists before the old one is deleted, so the two cannot share a path.
        workdir = std::make_unique<QTemporaryDir>();
        if (with_settings) {
            QDir(workdir->path()).mkdir(QStringLiteral("ini"));
            QFile file(workdir->filePath(QStringLiteral("ini/K7Q2A_upgrader.ini")));
            // The file is closed at the end of this block, so the content is on disk before the
            // settings are looked up again.
            if (!file.open(QIODevice::WriteOnly) || file.write(kSettings) != kSettings.size())
                qFatal("cannot write the settings file of the test");
        }
        QDir::setCurrent(workdir->path());
        // Being the working directory is not enough for a folder to be used, so it is named as
        // well.
        InstallationFolder::name_folder(workdir->path());
        // Configs is one shared instance. Dropping it last makes the next use read from the folder
        // just named and not from the previous one.
        Configs::reset_instance();
    }

private slots:
    // Qt calls this before each test function and before each data row, so a row cannot see what
    // another row loaded.
    void init() { start_in_new_workdir(true); }

    void cleanupTestCase()
    {
        Configs::reset_instance();
        // Leaves the temporary folder before it is deleted along with the test object.
        QDir::setCurrent(QDir::tempPath());
    }

    void keys_are_in_record_order()
    {
        const QStringList keys = LanguageTexts::text_keys();
        QCOMPARE(keys.size(), LanguageTexts::kTextCount);
        // A set drops duplicates, so an equal size means that no key occurs twice.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), LanguageTexts::kTextCount);
        // The key is spelled "waite" while the field is named "wait". The settings files are read
        // by the key, so its spelling has to stay.
        QCOMPARE(keys.first(), QStringLiteral("pan_left_lb_msg_waite_refresh"));
        QCOMPARE(keys.at(37), QStringLiteral("op_msg_burning"));
        QCOMPARE(keys.at(38), QStringLiteral("main_use_help"));
        // Eleven results from position 39 fill 39 to 49, so the later texts begin at 50; the
        // twenty of them checked below end at 69.
        QCOMPARE(keys.mid(39, 11), QStringList({"error_msg_0", "error_msg_1", "error_msg_2", "error_msg_3",
                                                "error_msg_4", "error_msg_5", "error_msg_6", "error_msg_7",
                                                "error_msg_8", "error_msg_9", "error_msg_10"}));
        // The texts gained later follow the first fifty.
        QCOMPARE(keys.mid(50, 20), QStringList({"op_msg_upgrade_verified", "op_msg_stage_preparing",
                                            "op_msg_stage_burning", "op_msg_stage_waiting_for_box",
                                            "op_msg_stage_following_box", "op_msg_stage_verifying",
                                            "op_msg_fail_box_not_back", "op_msg_fail_box_reported",
                                            "op_msg_fail_box_silent", "op_msg_fail_versions",
                                            "op_msg_check_nothing_compared", "op_msg_close_title",
                                            "op_msg_close_during_burn", "op_msg_close_during_box_upgrade",
                                            "op_msg_close_confirm", "op_msg_close_cancel", "op_msg_wait_port_back",
                                            "op_msg_wait_box_ready", "op_msg_wait_box_report",
                                            "op_msg_wait_port_reopen"}));
    }

    void a_new_record_holds_the_built_in_texts()
    {
        // The capture starts before the record is built, so that it would see a read made during
        // construction.
        LogCapture log;
        const LanguageTexts texts;
        QCOMPARE(texts.lang_index, 0);
        QVERIFY(texts.lang_exist());
        QCOMPARE(texts.pan_left_lb_msg_wait_refresh, QStringLiteral("未连接"));
        QCOMPARE(texts.pan_top_company_name, QStringLiteral("澜舟远科技有限公司"));
        QCOMPARE(texts.op_msg_refresh_have_device, QStringLiteral("刷新成功，共刷到%d个设备"));
        QCOMPARE(texts.op_msg_burn_failed_tell_msg, QStringLiteral("，过程耗时 %d 秒, 请重新升级"));
        QCOMPARE(texts.main_use_help.toUtf8(), QByteArray(kUsageHelp));
        QCOMPARE(texts.error_msgs.size(), 11);
        QCOMPARE(texts.error_msgs.first(), QStringLiteral("烧录成功，耗时%d 秒, 等待收纳盒升级"));
        QCOMPARE(texts.error_msgs.at(9), QStringLiteral("烧录失败"));
        QCOMPARE(texts.error_msgs.at(10), QStringLiteral("烧录失败"));
        QCOMPARE(texts.error_msgs, error_fields(texts));
        // No built-in text is empty, which is what makes an empty text in the tests below a sign
        // that loading replaced it.
        for (const QString &key : LanguageTexts::text_keys())
            QVERIFY2(!texts.text(key).isEmpty(), qPrintable(key));
        QVERIFY(texts.text(QStringLiteral("no_such_key")).isEmpty());
        // Building the record does not read the settings file.
        QCOMPARE(log.count(QStringLiteral("language_")), 0);
    }

    void loading_replaces_every_text_and_leaves_absent_ones_empty_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<bool>("present");
        QTest::newRow("declared present") << 1 << QStringLiteral("Refresh") << true;
        // lan_is_exist tells whether a language is offered but does not stop its texts from being
        // loaded.
        QTest::newRow("declared absent still loads") << 3 << QStringLiteral("更新") << false;
        QTest::newRow("presence not a number") << 5 << QStringLiteral("Actualiser") << false;
        // A missing group still counts as a load: the index becomes 7 and the refresh text is
        // emptied.
        QTest::newRow("no such group") << 7 << QString() << false;
    }

    void loading_replaces_every_text_and_leaves_absent_ones_empty()
    {
        QFETCH(int, index);
        QFETCH(QString, refresh);
        QFETCH(bool, present);
        LanguageTexts texts;
        // The return value is 0 for each row, even for the missing group, so it does not tell
        // whether the language exists; lang_exist() does.
        QCOMPARE(texts.load_language(index), 0);
        QCOMPARE(texts.lang_index, index);
        QCOMPARE(texts.lang_exist(), present);
        QCOMPARE(texts.pan_right_btn_refresh, refresh);
        // None of the groups in the rows has this key or op_msg_burning, so the built-in texts
        // must have given way to empty ones.
        QVERIFY(texts.pan_left_lb_msg_wait_refresh.isEmpty());
        QVERIFY(texts.op_msg_burning.isEmpty());
        QCOMPARE(texts.error_msgs.size(), 11);
        QCOMPARE(texts.error_msgs, error_fields(texts));
    }

    void a_loaded_language_keeps_line_breaks_and_fills_the_result_list()
    {
        LanguageTexts texts;
        texts.load_language(1);
        // kSettings is a raw string, so its file holds the characters \r\n as written; reading the
        // value turns them into real line breaks. The quotes keep the two leading spaces.
        QCOMPARE(texts.main_use_help, QStringLiteral("  1. Refresh\r\n\r\n"));
        QCOMPARE(texts.error_msgs.first(), QStringLiteral("Flashing succeeded in %d s"));
        QCOMPARE(texts.error_msgs.last(), QStringLiteral("Flashing failed"));
        // A missing result leaves an empty place in the list, so error_msg_10 stays at index 10
        // and does not move up.
        QVERIFY(texts.error_msgs.at(5).isEmpty());
    }

    void later_texts_a_language_lacks_take_an_older_text_of_it()
    {
        LanguageTexts texts;
        texts.load_language(6);
        // Group 6 lacks this key, so the text of error_msg_0, the older message of success, takes
        // its place. In the same way the stages take op_msg_burning and the failures error_msg_10.
        QCOMPARE(texts.op_msg_upgrade_verified, QStringLiteral("Flashed in %d s"));
        for (const QString *stage : {&texts.op_msg_stage_preparing, &texts.op_msg_stage_burning,
                                     &texts.op_msg_stage_waiting_for_box, &texts.op_msg_stage_following_box,
                                     &texts.op_msg_stage_verifying})
            QCOMPARE(*stage, QStringLiteral("Upgrading"));
        // The waits fall back to the texts of their stages, which fall back in turn.
        for (const QString *wait : {&texts.op_msg_wait_port_back, &texts.op_msg_wait_box_ready,
                                    &texts.op_msg_wait_box_report, &texts.op_msg_wait_port_reopen})
            QCOMPARE(*wait, QStringLiteral("Upgrading"));
        // These four have no key in the group and take error_msg_10, the general failure text.
        QCOMPARE(texts.op_msg_fail_box_not_back, QStringLiteral("Failed"));
        QCOMPARE(texts.op_msg_fail_box_reported, QStringLiteral("Failed"));
        QCOMPARE(texts.op_msg_fail_versions, QStringLiteral("Failed"));
        QCOMPARE(texts.op_msg_check_nothing_compared, QStringLiteral("Failed"));
        // A key that is there is taken as it is, even empty.
        QVERIFY(texts.op_msg_fail_box_silent.isEmpty());
        // The older texts themselves keep the rule: absent is empty.
        QVERIFY(texts.error_msg_1.isEmpty());
        // No older text says what closing means: those keep their built-in texts.
        const LanguageTexts built_in;
        QCOMPARE(texts.op_msg_close_confirm, QStringLiteral("Close anyway"));
        for (const char *key : {"op_msg_close_title", "op_msg_close_during_burn", "op_msg_close_during_box_upgrade",
                                "op_msg_close_cancel"})
            QCOMPARE(texts.text(key), built_in.text(key));
    }

    void checking_a_language_changes_nothing_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("exists");
        QTest::newRow("present") << 1 << true;
        QTest::newRow("declared absent") << 3 << false;
        QTest::newRow("not a number") << 5 << false;
        QTest::newRow("no group") << 9 << false;
    }

    void checking_a_language_changes_nothing()
    {
        QFETCH(int, index);
        QFETCH(bool, exists);
        LanguageTexts texts;
        // Language 3 is loaded first because its state differs from that of language 1: checking 1
        // answers true while the record must go on saying false.
        texts.load_language(3);
        QCOMPARE(texts.check_lang_exist(index), exists);
        QCOMPARE(texts.lang_index, 3);
        QVERIFY(!texts.lang_exist());
        QCOMPARE(texts.pan_right_btn_refresh, QStringLiteral("更新"));
    }

    void without_the_settings_file_a_load_empties_every_text()
    {
        // Replaces the folder that init() made with one that has no settings file.
        start_in_new_workdir(false);
        LanguageTexts texts;
        QVERIFY(!texts.check_lang_exist(0));
        // The capture starts after check_lang_exist(), so the lookup made by that call is not part
        // of the count below.
        LogCapture log;
        texts.load_language(0);
        QVERIFY(!texts.lang_exist());
        // Every text but those that keep their built-in text; the close question always does.
        const LanguageTexts built_in;
        for (const QString &key : LanguageTexts::text_keys()) {
            // An empty built-in text would equal an empty loaded one, so "kept" also asks for a
            // text that is not empty.
            const bool kept = !built_in.text(key).isEmpty() && texts.text(key) == built_in.text(key);
            // The condition splits by key: the close texts must equal their built-in ones, while
            // another text may be either kept or empty.
            QVERIFY2(key.startsWith("op_msg_close_") ? kept : kept || texts.text(key).isEmpty(), qPrintable(key));
        }
        // Eleven empty strings, not an empty list: the list keeps its length when nothing could be
        // read.
        QCOMPARE(texts.error_msgs, QStringList(QVector<QString>(11).toList()));
        // One message for each text and one more, which fits the read of the presence value.
        QCOMPARE(log.count(QStringLiteral("get_raw_data : setting is null")), LanguageTexts::kTextCount + 1);
    }
};

QTEST_GUILESS_MAIN(TestLanguageTexts)
#include "tst_languagetexts.moc"
