/*
 * Checks the shipped settings file for complete translations, consistent model and language
 * entries, known unit codes and a layout that both people and QSettings can read. One private copy
 * of the installation is made before the first test, and Configs and the text classes read from
 * it. Tests that need raw bytes or the list of groups and keys open the shipped file directly and
 * only read it. The last test gives up the shared copy and checks what copying an installation
 * leaves out.
 */
#include "installation.h"
#include "core/languagetexts.h"
#include "station/stationtexts.h"
#include "utilities/configs.h"
#include "utilities/portrefusal.h"
#include "utilities/utf8text.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The settings file the installation ships, read the way the tool reads it:
// from a private copy of the installation, so nothing the tests do can change
// the installation folder.
class TestShippedSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Installation> installation;
    // Borrowed from Configs::get_instance, so this class does not delete it.
    Configs *configs = nullptr;

    // Names the file in the distribution folder itself, not the one in the private copy.
    static QString shipped_path() { return QStringLiteral(K7_DIST_DIR "/ini/K7Q2A_upgrader.ini"); }

    // Loads English afresh on each call, so the answer does not depend on the language a test has
    // loaded.
    static QString english_text(const QString &key)
    {
        LanguageTexts english;
        english.load_language(1);
        return english.text(key);
    }

    // Gives an empty array if the file cannot be opened, so a caller has to check for that before
    // it judges the content.
    static QByteArray shipped_bytes()
    {
        QFile file(shipped_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // The copy has to exist before Configs is fetched, because the settings are to come from it
    // and not from the installation folder.
    void initTestCase()
    {
        installation = std::make_unique<Installation>(QStringLiteral(K7_DIST_DIR));
        QVERIFY(installation->is_valid());
        configs = Configs::get_instance();
        QVERIFY(configs->file_exist());
    }

    // The last test may have reset the pointer already; resetting an empty unique_ptr does
    // nothing.
    void cleanupTestCase()
    {
        installation.reset();
    }


    void every_language_is_present_and_complete_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("Chinese") << 0 << QStringLiteral("中文");
        QTest::newRow("English") << 1 << QStringLiteral("English");
        QTest::newRow("Russian") << 2 << QStringLiteral("Русский");
        QTest::newRow("Japanese") << 3 << QStringLiteral("日本語");
        QTest::newRow("French") << 4 << QStringLiteral("Français");
    }

    void every_language_is_present_and_complete()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(configs->get_raw_data("language_conf", QString::number(index)).toString(), name);

        // Never loads a language, so it keeps the compiled-in texts as the measure for
        // placeholders and paragraphs.
        const LanguageTexts built_in;
        LanguageTexts texts;
        QVERIFY(texts.check_lang_exist(index));
        texts.load_language(index);
        QVERIFY(texts.lang_exist());
        // Walks the tool's own key list rather than the file's, so a key left out of a translation
        // is found as an empty text.
        for (const QString &key : LanguageTexts::text_keys()) {
            const QString text = texts.text(key);
            QVERIFY2(!text.isEmpty(), qPrintable(key));
            // Whoever shows a text fills in its number, so every translation
            // keeps the placeholder exactly where the built-in text has one.
            for (const char *placeholder : {"%d", "%1", "%2", "%3"})
                QVERIFY2(text.count(QLatin1String(placeholder)) == built_in.text(key).count(QLatin1String(placeholder)),
                         qPrintable(key + ": " + placeholder));
            // A caption is a caption in every language, not English left standing.
            if (index != 1 && built_in.text(key) != texts.text(key))
                QVERIFY2(text != english_text(key), qPrintable(key));
        }
        // The patterns in parentheses are not words to translate: they have to come through
        // unchanged in every language, and at the end of the text.
        QVERIFY(texts.op_msg_direct_file_filter.endsWith(QLatin1String("(*.img *.bin)")));
        QVERIFY(texts.main_use_help_panel.startsWith(QLatin1String("  1. ")));
        // An equal number of blank lines means no paragraph was lost or merged in translation.
        // This text breaks lines with \n, while main_use_help below uses \r\n, so each is counted
        // with its own separator.
        QCOMPARE(texts.main_use_help_panel.count(QLatin1String("\n\n")), built_in.main_use_help_panel.count("\n\n"));
        QVERIFY(texts.op_msg_refresh_find_ini_file_config.endsWith(QLatin1String("(*.ini)")));
        QVERIFY(texts.op_msg_refresh_find_ini_file_failed_wrong_file.contains(QLatin1String("K7Q2A_upg.ini")));
        QVERIFY(texts.main_use_help.startsWith(QLatin1String("  1. ")));
        QCOMPARE(texts.main_use_help.count(QLatin1String("\r\n\r\n")), built_in.main_use_help.count("\r\n\r\n"));
    }

    // Why a station's port shows no box, in each language, with the port in it.
    void every_language_words_a_refused_port_data()
    {
        QTest::addColumn<int>("index");
        // The number of rows is fixed, because the data is set up without reading the file; a
        // later test compares the file's lang_cnt with the same 5.
        for (int index = 0; index < 5; ++index)
            QTest::newRow(qPrintable(QStringLiteral("language_%1").arg(index))) << index;
    }

    void every_language_words_a_refused_port()
    {
        QFETCH(int, index);
        StationTexts english;
        english.load_language(1);
        StationTexts texts;
        texts.load_language(index);
        const QString port = QStringLiteral("/dev/ttyUSB7");
        for (const PortRefusal::Kind kind :
             {PortRefusal::kHeld, PortRefusal::kForbidden, PortRefusal::kDoesNotOpen, PortRefusal::kBanned}) {
            const PortRefusal refusal(kind, port, QStringLiteral("timed out"));
            const QString text = texts.refusal_text(refusal);
            // Neither the port nor the reason passed in contains a percent sign, so one left in
            // the text is a placeholder nobody filled.
            QVERIFY2(text.contains(port) && !text.contains(QLatin1Char('%')), qPrintable(text));
            // English is left out, since it would be compared with itself.
            if (index != 1)
                QVERIFY2(text != english.refusal_text(refusal), qPrintable(text));
        }
    }

    // Compares every key for equality, so a changed built-in text needs the same change in
    // language_0 of the shipped file, and the other way round.
    void chinese_is_the_built_in_language()
    {
        const LanguageTexts built_in;
        LanguageTexts texts;
        texts.load_language(0);
        for (const QString &key : LanguageTexts::text_keys())
            QCOMPARE(texts.text(key), built_in.text(key));
    }

    // A misspelt key would load as an empty text; a key the tool does not
    // know would be a translation nobody sees.
    void language_groups_hold_exactly_the_known_keys()
    {
        QSettings file(shipped_path(), QSettings::IniFormat);
        // Set up before any key is read, so that the names and texts are taken as UTF-8 from the
        // first access.
        Utf8Text::use_for(file);
        const int count = configs->get_raw_data("language_conf", "lang_cnt").toInt();
        QCOMPARE(count, 5);
        QStringList expected = LanguageTexts::text_keys() << StationTexts::keys() << QStringLiteral("lan_is_exist");
        // childKeys and the expected list come in different orders, so both are sorted. Comparing
        // whole lists then catches missing and surplus keys alike.
        expected.sort();
        for (int index = 0; index < count; ++index) {
            file.beginGroup(QStringLiteral("language_%1").arg(index));
            QStringList keys = file.childKeys();
            keys.sort();
            QCOMPARE(keys, expected);
            // Without this the next beginGroup would nest, and the loop would look in
            // language_0/language_1.
            file.endGroup();
        }
        // childGroups lists what lies below the current group, so this only works once every group
        // has been left.
        QVERIFY(!file.childGroups().contains(QStringLiteral("language_5")));
    }

    void the_model_and_its_start_language_and_folder()
    {
        // The model's name is the key for the entries that follow: app/app_modal gives K7Q2A,
        // which is then looked up in the groups app_modal and app_lang.
        const QString model = configs->get_raw_data("app", "app_modal").toString();
        QCOMPARE(model, QStringLiteral("K7Q2A"));
        QCOMPARE(configs->get_raw_data("app_modal", model).toString(), QStringLiteral("K7Q2A"));
        // toInt gives 0 for text that is no number, and 0 is also a valid language index, so only
        // the flag tells the two apart.
        bool is_number = false;
        const int start_language = configs->get_raw_data("app_lang", model).toString().toInt(&is_number);
        QVERIFY(is_number);
        QVERIFY(LanguageTexts().check_lang_exist(start_language));
        QCOMPARE(configs->get_last_lang(), start_language);
    }

    void banned_ports_and_messages()
    {
        QCOMPARE(configs->get_ban_port_list(), QStringList{QString()});
        QVERIFY(!configs->get_msg(QStringLiteral("welcome")).isEmpty());
    }

    // The simulated box reports TX1 = 1, TX2 = 1, RX = 2 and box = 3, or TX2 = 0
    // for a kit without a second transmitter; the shipped upgrade configuration
    // finds its images under these suffixes.
    void unit_codes_of_the_simulated_box_have_their_folders_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("table");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("transmitter 1") << 1 << int(Configs::kPairTx) << QStringLiteral("/tx_01");
        QTest::newRow("receiver 2") << 2 << int(Configs::kPairRx) << QStringLiteral("/rx_02");
        QTest::newRow("box 3") << 3 << int(Configs::kPairBox) << QStringLiteral("/box_03");
        // Code 0 shares the folder of code 1, so a kit without the second transmitter still gets a
        // usable suffix. The radio table does the same below.
        QTest::newRow("no second transmitter") << 0 << int(Configs::kPairTx) << QStringLiteral("/tx_01");
        QTest::newRow("transmitter radio 1") << 1 << int(Configs::kPairTxRtx) << QStringLiteral("/txrtx_01");
        QTest::newRow("no second transmitter's radio") << 0 << int(Configs::kPairTxRtx) << QStringLiteral("/txrtx_01");
        QTest::newRow("receiver radio 2") << 2 << int(Configs::kPairRxRtx) << QStringLiteral("/rxrtx_02");
    }

    void unit_codes_of_the_simulated_box_have_their_folders()
    {
        QFETCH(int, code);
        QFETCH(int, table);
        QFETCH(QString, suffix);
        QCOMPARE(configs->get_sn_pair_by_code(quint8(code), table), suffix);
    }

    // People read and edit this file: every group carries a comment, and
    // neither the comments nor the UTF-8 texts trouble the reader.
    void the_file_reads_well_to_people_and_to_the_tool()
    {
        const QString text = QString::fromUtf8(shipped_bytes());
        QVERIFY(!text.isEmpty());
        QVERIFY(!text.startsWith(QChar(0xFEFF)));
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Counts the group headings as a person sees them in the text, to be compared with what
        // QSettings finds.
        int groups = 0;
        for (int i = 0; i < lines.size(); ++i) {
            if (!lines.at(i).startsWith(QLatin1Char('[')))
                continue;
            ++groups;
            // The comment has to be on the line directly above the heading; a blank line between
            // them fails, and so does a heading on the very first line.
            QVERIFY2(i > 0 && lines.at(i - 1).startsWith(QLatin1Char(';')), qPrintable(lines.at(i)));
        }
        QSettings file(shipped_path(), QSettings::IniFormat);
        Utf8Text::use_for(file);
        QCOMPARE(file.status(), QSettings::NoError);
        // QSettings merges a group that is written twice and does not list one without keys, so
        // either slip makes the counts differ.
        QCOMPARE(file.childGroups().size(), groups);
        // A semicolon in a key would mean that a comment line was read as a setting.
        for (const QString &key : file.allKeys())
            QVERIFY2(!key.contains(QLatin1Char(';')), qPrintable(key));
    }

    // A run in the staged folder (./run.sh upgrades from it) leaves its
    // package there; a test's copy starts from what the build staged. Last,
    // since it replaces the suite's copy with one of its own.
    void a_copy_leaves_out_what_runs_wrote()
    {
        // Qt Test runs the slots in the order they are declared, so a new test that needs the
        // shared copy belongs above this one.
        installation.reset();
        QTemporaryDir staged;
        const QString set = staged.filePath("internal_upg/K7Q2A/");
        // Opening a QFile for writing does not create folders, so the one for firmware/txapp.bin
        // has to be there first.
        QVERIFY(QDir().mkpath(set + "firmware"));
        const QStringList shipped{"K7Q2A_upg.ini", "manifest.json", "manifest.json.sig", "firmware/txapp.bin"};
        const QStringList written{"K7Q2A_v1.0.0.7.img", "K7Q2A_v1.0.0.7.img.set.json", ".k7q2-package.lock"};
        for (const QString &name : shipped + written) {
            // Opening is enough to create each file; they stay empty, since the checks below look
            // only for their presence.
            QFile file(set + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const Installation copy(staged.path());
        QVERIFY(copy.is_valid());
        for (const QString &name : shipped)
            QVERIFY2(QFile::exists(copy.file_path("internal_upg/K7Q2A/" + name)), qPrintable(name));
        // The two lists share the .json ending: manifest.json has to be copied while the image's
        // .set.json stays behind, so the ending alone cannot decide what is left out.
        for (const QString &name : written)
            QVERIFY2(!QFile::exists(copy.file_path("internal_upg/K7Q2A/" + name)), qPrintable(name));
    }
};

// Runs under a QCoreApplication, so the suite needs no display.
QTEST_GUILESS_MAIN(TestShippedSettings)
#include "tst_shipped_settings.moc"
