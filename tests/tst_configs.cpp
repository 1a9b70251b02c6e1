/*
 * Checks the Configs singleton against real settings files, working in new temporary directories.
 * configs_in_new_workdir() writes the file, moves the process there, names the installation folder
 * and only then makes the instance, because whether a file exists is settled at that moment. Table
 * tests carry the call under test as an Accessor in a column, so one test body can run many
 * getters and setters and compare the value, its validity and the logged line. Tests of writing
 * also look at the bytes on disk, not just at what the object reports.
 */
#include "logcapture.h"
#include "utilities/configs.h"
#include "utilities/installationfolder.h"
#include "utilities/utf8text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <sys/stat.h>

using Accessor = std::function<QVariant(Configs &)>;
// Lets addColumn and QFETCH carry the std::function in a QVariant. The macro specialises a Qt
// template, so it has to stay outside the unnamed namespace.
Q_DECLARE_METATYPE(Accessor)

namespace {

// Compared literally as the start of log messages, closing space included; what follows that space
// is left open.
const char kConfigSource[] = "../../K7Q2_upgrader/utilities/configs.cpp ";

// Tests lean on details of this text. The comment, blank lines and group order have to survive a
// write, last_lang=3 and the last_path line are found by their exact text when an expected file is
// built, and %% leaves an empty part in the list of banned ports. A value changed here has to be
// changed in the tables below too.
const QByteArray kGoodFile = R"(; hand-edited settings
[serial]
baud=115200
databit=264
partitry=78
stopbit=1

[app]
last_path=/home/operator/升级包
ban_ports=COM3%%COM7
app_modal=K7Q2A

[language_conf]
lang_cnt=2
last_lang=3

[language_0]
pan_top_show_lang="语言:"

[sn_pair_tx]
1="/tx_01"
65="/tx_65"

[sn_pair_rx]
2="/rx_02"

[sn_pair_box]
3="/box_03"

[TX_RTX]
1="/txrtx_01"

[RX_RTX]
2="/rxrtx_02"

[msg]
greeting="你好, operator"
)";

// Here the file exists, but last_lang is not a number and the [app] group is absent, so getters
// reach their fallbacks without taking the missing-file path.
const QByteArray kOddFile = R"([serial]
baud=fast
stopbit=-1
partitry=N

[language_conf]
last_lang=x
)";

}

class TestConfigs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> workdir;

    // A fresh settings object in a new working directory, with the settings
    // file holding `content`, or without a settings file when it is null.
    Configs &configs_in_new_workdir(const QByteArray &content)
    {
        // Replacing the pointer deletes the previous test's directory. Only a null content skips
        // the settings file; an empty one that is not null would still create it.
        workdir = std::make_unique<QTemporaryDir>();
        if (!content.isNull()) {
            QDir(workdir->path()).mkdir(QStringLiteral("ini"));
            QFile file(settings_path());
            // QVERIFY returns without a value on failure, so it cannot be used in a function that
            // returns a reference; qFatal ends the run instead.
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                qFatal("cannot write the settings file of the test");
        }
        // Directory and folder name have to be in place before the new instance is made, or it
        // would look for its file elsewhere. The returned reference is good until the next
        // reset_instance().
        QDir::setCurrent(workdir->path());
        InstallationFolder::name_folder(workdir->path());
        Configs::reset_instance();
        return *Configs::get_instance();
    }

    QString settings_path() const { return workdir->filePath(QStringLiteral("ini/K7Q2A_upgrader.ini")); }

    // An absent or unreadable file gives the same result as an empty one, so this alone cannot
    // show that the file exists.
    QByteArray settings_bytes() const
    {
        QFile file(settings_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A write replaces the file, so it shows as a new inode.
    static ino_t inode_of(const QString &path)
    {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
    }

private slots:
    // The last directory is removed together with the test object, so the singleton made for it is
    // dropped and the process moves out of it first.
    void cleanupTestCase()
    {
        Configs::reset_instance();
        QDir::setCurrent(QDir::tempPath());
    }

    // The administrator's file sets the station and the records for the
    // machine, over the shipped defaults; everything else stays the
    // installation's, and its [security] is read on its own terms elsewhere.
    void the_administrators_file_sets_station_and_records_data()
    {
        // The shipped station name is empty, so line3-station1 can come only from the
        // administrator's file. The two files disagree on app_modal, K7Q2A against K7Q2B, and on
        // require_signed, 1 against 0, and there the shipped value has to win.
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("station name") << "station" << "name" << "line3-station1";
        QTest::newRow("records database") << "records" << "database" << "host=records dbname=k7q2";
        QTest::newRow("a key only shipped") << "station" << "expected" << "8";
        QTest::newRow("another group") << "app" << "app_modal" << "K7Q2A";
        QTest::newRow("security") << "security" << "require_signed" << "1";
    }

    void the_administrators_file_sets_station_and_records()
    {
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QTemporaryDir system;
        QFile administrators(system.filePath("K7Q2A_upgrader.ini"));
        QVERIFY(administrators.open(QIODevice::WriteOnly));
        administrators.write("[station]\nname=line3-station1\n[records]\ndatabase=\"host=records dbname=k7q2\"\n"
                             "[app]\napp_modal=K7Q2B\n[security]\nrequire_signed=0\n");
        // Closing flushes the buffered text to disk before Configs reads it.
        administrators.close();
        qputenv(InstallationFolder::kSystemFolderVariable, QFile::encodeName(system.path()));
        Configs &configs = configs_in_new_workdir("[app]\napp_modal=K7Q2A\n[station]\nname=\nexpected=8\n"
                                                  "[security]\nrequire_signed=1\n");
        // The value is copied out first, since the reset below destroys configs. Environment and
        // instance are put back before the comparison, because a failing QCOMPARE returns at once
        // and would leave the variable set for the tests that follow.
        const QString value = configs.get_raw_data(group, key).toString();
        qunsetenv(InstallationFolder::kSystemFolderVariable);
        Configs::reset_instance();
        QCOMPARE(value, expected);
    }

    void creation_names_the_file_and_says_whether_it_exists_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("found");
        QTest::newRow("file present") << kGoodFile << true;
        QTest::newRow("file missing") << QByteArray() << false;
    }

    void creation_names_the_file_and_says_whether_it_exists()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, found);
        // Capturing has to start before the instance is made, because the constructor's own
        // messages are checked.
        LogCapture log;
        Configs &configs = configs_in_new_workdir(content);
        const QString expected_path = QDir::currentPath() + QStringLiteral("/ini/K7Q2A_upgrader.ini");
        QCOMPARE(log.count(QStringLiteral("Configs \"%1\"").arg(expected_path)), 1);
        QVERIFY(log.messages().first().startsWith(QLatin1String(kConfigSource)));
        QCOMPARE(log.count(QStringLiteral(
                     "Configs::Configs(QObject *parent) : QObject(parent): file not exist")), found ? 0 : 1);
        // The first two fields between spaces are taken from the message itself, so only the words
        // after them are pinned.
        QCOMPARE(log.messages().last(), log.messages().last().section(' ', 0, 1) + " create a config");
        QCOMPARE(configs.file_exist(), found);
        QCOMPARE(configs.get_now_path(), expected_path);
        QCOMPARE(log.count(QStringLiteral("get_now_path %1 \"%2\"")
                               .arg(found ? "now path =" : "in error now path =", expected_path)), 1);
        QCOMPARE(Configs::get_instance(), &configs);
    }

    void reads_each_value_of_the_file_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Accessor>("accessor");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("debug_line");

        // QVariant lets one column hold numbers, strings and lists. An empty debug_line means that
        // no log line is looked for.
        const auto row = [](const char *name, const QByteArray &content, Accessor accessor, QVariant expected,
                            const QString &debug_line = QString()) {
            QTest::newRow(name) << content << accessor << expected << debug_line;
        };
        row("raw value", kGoodFile, [](Configs &c) { return c.get_raw_data("language_conf", "lang_cnt"); },
            QStringLiteral("2"));
        // An invalid QVariant marks an absent key here, whereas the named getters below give 0 or
        // an empty string.
        row("raw value absent is invalid", kGoodFile, [](Configs &c) { return c.get_raw_data("app", "nothing"); },
            QVariant());
        row("last language", kGoodFile, [](Configs &c) { return c.get_last_lang(); }, 3);
        row("last language not a number", kOddFile, [](Configs &c) { return c.get_last_lang(); }, 0);
        row("last path", kGoodFile, [](Configs &c) { return c.get_last_path(); },
            QStringLiteral("/home/operator/升级包"));
        row("last path absent", kOddFile, [](Configs &c) { return c.get_last_path(); }, QString());
        // The second argument picks the group: 0 is sn_pair_tx, 1 sn_pair_rx, 2 sn_pair_box, 3
        // TX_RTX and 4 RX_RTX. The first is the key in decimal, so (65, 0) reads key 65 of
        // [sn_pair_tx]. The quotes in the file are not part of the value.
        row("pair tx code 65", kGoodFile, [](Configs &c) { return c.get_sn_pair_by_code(65, 0); },
            QStringLiteral("/tx_65"));
        row("pair rx", kGoodFile, [](Configs &c) { return c.get_sn_pair_by_code(2, 1); }, QStringLiteral("/rx_02"));
        row("pair box", kGoodFile, [](Configs &c) { return c.get_sn_pair_by_code(3, 2); },
            QStringLiteral("/box_03"));
        row("pair tx radio", kGoodFile, [](Configs &c) { return c.get_sn_pair_by_code(1, 3); },
            QStringLiteral("/txrtx_01"));
        row("pair rx radio", kGoodFile, [](Configs &c) { return c.get_sn_pair_by_code(2, 4); },
            QStringLiteral("/rxrtx_02"));
        row("pair code absent", kGoodFile, [](Configs &c) { return c.get_sn_pair_by_code(9, 0); }, QString());
        row("message", kGoodFile, [](Configs &c) { return c.get_msg("greeting"); },
            QStringLiteral("你好, operator"));
        row("message absent", kGoodFile, [](Configs &c) { return c.get_msg("farewell"); }, QString());
        // COM3%%COM7 is split at each %, so two in a row leave an empty part between the ports. An
        // absent key gives one empty part and not an empty list, so a length of 1 does not prove
        // that a port is banned.
        row("banned ports keep empty parts", kGoodFile, [](Configs &c) { return c.get_ban_port_list(); },
            QStringList{"COM3", "", "COM7"}, QStringLiteral("ban port  (\"COM3\", \"\", \"COM7\")"));
        row("banned ports absent", kOddFile, [](Configs &c) { return c.get_ban_port_list(); }, QStringList{""},
            QStringLiteral("ban port  (\"\")"));
    }

    void reads_each_value_of_the_file()
    {
        QFETCH(QByteArray, content);
        QFETCH(Accessor, accessor);
        QFETCH(QVariant, expected);
        QFETCH(QString, debug_line);
        Configs &configs = configs_in_new_workdir(content);
        LogCapture log;
        const QVariant value = accessor(configs);
        QCOMPARE(value, expected);
        // Validity is compared on its own, to tell an absent value from an empty string even where
        // comparing two QVariants converts between types.
        QCOMPARE(value.isValid(), expected.isValid());
        if (!debug_line.isEmpty()) {
            QCOMPARE(log.count(debug_line), 1);
            QVERIFY(log.messages().first().startsWith(QLatin1String(kConfigSource)));
        }
        QCOMPARE(log.count(QStringLiteral("setting is null")), 0);
    }

    void without_the_file_every_operation_gives_its_fallback_data()
    {
        QTest::addColumn<Accessor>("accessor");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("debug_line");

        const auto row = [](const char *name, Accessor accessor, QVariant expected, const char *line) {
            QTest::newRow(name) << accessor << expected << QString::fromLatin1(line);
        };
        row("file_exist", [](Configs &c) { return c.file_exist(); }, false, "file_exist : setting is null");
        row("get_raw_data", [](Configs &c) { return c.get_raw_data("language_conf", "lang_cnt"); }, QVariant(),
            "get_raw_data : setting is null");
        // A setter has no result, so its accessor returns an invalid QVariant and the row rests on
        // the log line and the untouched directory.
        row("set_raw_data", [](Configs &c) { c.set_raw_data("language_conf", "last_lang", "2"); return QVariant(); },
            QVariant(), "set_raw_data : setting is null");
        row("get_last_lang", [](Configs &c) { return c.get_last_lang(); }, 0, "get_last_lang : setting is null");
        row("save_last_language", [](Configs &c) { return c.save_last_language(2); }, false,
            "save_last_language : setting is null");
        row("get_last_path", [](Configs &c) { return c.get_last_path(); }, QString(),
            "get_last_path : setting is null");
        row("set_last_path", [](Configs &c) { c.set_last_path("/tmp"); return QVariant(); }, QVariant(),
            "set_last_path : setting is null");
        row("get_sn_pair_by_code", [](Configs &c) { return c.get_sn_pair_by_code(1, 0); }, QString(),
            "get_sn_pair_by_code : setting is null");
        row("get_msg", [](Configs &c) { return c.get_msg("greeting"); }, QString(), "get_msg : setting is null");
        // Without a file the list is really empty, unlike the one empty part given by a file that
        // lacks the key.
        row("get_ban_port_list", [](Configs &c) { return c.get_ban_port_list(); }, QStringList(),
            "quint32 Configs::get_ban_port_list(): setting is null");
        // The path is given even though nothing is there. Only its end is compared, as the
        // directory is new for each row.
        row("get_now_path", [](Configs &c) { return c.get_now_path().endsWith("/ini/K7Q2A_upgrader.ini"); }, true,
            "get_now_path : setting is null");
    }

    void without_the_file_every_operation_gives_its_fallback()
    {
        QFETCH(Accessor, accessor);
        QFETCH(QVariant, expected);
        QFETCH(QString, debug_line);
        Configs &configs = configs_in_new_workdir(QByteArray());
        LogCapture log;
        const QVariant value = accessor(configs);
        QCOMPARE(value, expected);
        QCOMPARE(value.isValid(), expected.isValid());
        QCOMPARE(log.count(debug_line), 1);
        QVERIFY(log.messages().first().startsWith(QLatin1String(kConfigSource)));
        // None of the calls, setters included, may create the ini folder or a file.
        QCOMPARE(QDir(workdir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void missing_file_path_is_reported_as_an_error()
    {
        Configs &configs = configs_in_new_workdir(QByteArray());
        LogCapture log;
        const QString path = configs.get_now_path();
        QCOMPARE(path, workdir->path() + QStringLiteral("/ini/K7Q2A_upgrader.ini"));
        QCOMPARE(log.count(QStringLiteral("get_now_path in error now path = \"%1\"").arg(path)), 1);
    }

    void an_unknown_pair_table_is_not_looked_up_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("file present") << kGoodFile;
        QTest::newRow("file missing") << QByteArray();
    }

    void an_unknown_pair_table_is_not_looked_up()
    {
        QFETCH(QByteArray, content);
        Configs &configs = configs_in_new_workdir(content);
        LogCapture log;
        // Tables run from 0 to 4, so 5 and -1 lie just outside. The log stays empty even without a
        // file, which means that the table number is turned down before the check that logs
        // "setting is null".
        QCOMPARE(configs.get_sn_pair_by_code(7, 5), QString());
        QCOMPARE(configs.get_sn_pair_by_code(1, -1), QString());
        QCOMPARE(log.messages(), QStringList());
    }

    // The window's close button ends the process without unwinding, so a
    // write has to be in the file as soon as the call returns.
    void writes_reach_the_file_at_once()
    {
        Configs &configs = configs_in_new_workdir(kGoodFile);
        QVERIFY(configs.save_last_language(2));
        QCOMPARE(configs.get_last_lang(), 2);
        configs.set_last_path(QStringLiteral("/srv/固件"));
        // The file has no [app_lang] group, so this write has to add the group as well as the key.
        configs.set_raw_data(QStringLiteral("app_lang"), QStringLiteral("K7Q2A"), QStringLiteral("4"));

        QSettings on_disk(settings_path(), QSettings::IniFormat);
        Utf8Text::use_for(on_disk);
        QCOMPARE(on_disk.value("language_conf/last_lang").toString(), QStringLiteral("2"));
        QCOMPARE(on_disk.value("app/last_path").toString(), QStringLiteral("/srv/固件"));
        QCOMPARE(on_disk.value("app_lang/K7Q2A").toString(), QStringLiteral("4"));
        // QSettings can store non-ASCII text as escapes that read back correctly, so the raw bytes
        // are checked for plain UTF-8 as well.
        QVERIFY(settings_bytes().contains(QStringLiteral("last_path=/srv/固件").toUtf8()));
    }

    // A saved value replaces its own line only: the hand-written comments,
    // blank lines and the order of the file stay. Saving what the file
    // already holds does not write the file at all.
    void a_write_changes_only_its_own_line()
    {
        Configs &configs = configs_in_new_workdir(kGoodFile);
        QVERIFY(configs.save_last_language(2));
        configs.set_last_path(QStringLiteral("/srv/固件, new"));
        // The expected text is the original with two lines replaced, so a change anywhere else
        // shows. The new path is quoted because QSettings would read a bare comma as the separator
        // of a list.
        QByteArray expected = kGoodFile;
        expected.replace("last_lang=3", "last_lang=2");
        expected.replace("last_path=/home/operator/升级包", "last_path=\"/srv/固件, new\"");
        QCOMPARE(settings_bytes(), expected);
        QCOMPARE(configs.get_last_path(), QStringLiteral("/srv/固件, new"));

        const ino_t written = inode_of(settings_path());
        QVERIFY(configs.save_last_language(2));
        configs.set_last_path(QStringLiteral("/srv/固件, new"));
        QCOMPARE(inode_of(settings_path()), written);
        QCOMPARE(settings_bytes(), expected);
    }

    void chinese_text_survives_a_write_and_a_new_start()
    {
        const QString text = QStringLiteral("刷新成功，共刷到%d个设备");
        Configs &configs = configs_in_new_workdir(kGoodFile);
        configs.set_raw_data(QStringLiteral("language_0"), QStringLiteral("op_msg_refresh_have_device"), text);
        // Acts as a restart: the new instance has to get its values from the file. The configs
        // reference is dead from here on, so the checks go through restarted.
        Configs::reset_instance();
        Configs *restarted = Configs::get_instance();
        QCOMPARE(restarted->get_raw_data("language_0", "op_msg_refresh_have_device").toString(), text);
        QCOMPARE(restarted->get_raw_data("language_0", "pan_top_show_lang").toString(), QStringLiteral("语言:"));
        QCOMPARE(restarted->get_msg("greeting"), QStringLiteral("你好, operator"));
        QVERIFY(settings_bytes().contains(text.toUtf8()));
    }

    void a_file_created_after_the_start_is_not_seen()
    {
        // The instance is made while there is no file and keeps to that. A file that appears later
        // is neither reported nor written to, and saving returns false.
        Configs &configs = configs_in_new_workdir(QByteArray());
        QDir(workdir->path()).mkdir(QStringLiteral("ini"));
        QFile file(settings_path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kGoodFile);
        file.close();
        QVERIFY(!configs.file_exist());
        QVERIFY(!configs.save_last_language(1));
        QCOMPARE(settings_bytes(), kGoodFile);
    }
};

// The slots all run on one TestConfigs object, so workdir passes from test to test until
// configs_in_new_workdir() replaces it.
QTEST_GUILESS_MAIN(TestConfigs)
#include "tst_configs.moc"
