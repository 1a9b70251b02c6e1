/*
 * Tests what the upgrade engine concludes from a box's replies: the firm type, the arguments of
 * the packing command, whether a package has to be sent, and whether an upgrade counts as
 * confirmed. The fixture provides a fresh installation, box and engine for every data row. In the
 * usual path box_reports() gives the box a record, engine_for() opens a configuration,
 * set_upg_process_type() picks the stage, and get_and_check_sn_code() reads the record on which
 * the later answers depend. Many rows are small edits of one base record, so that a single
 * difference explains the changed result.
 */
#include "enginefixture.h"
#include "logcapture.h"
#include "process/protocol.h"
#include "process/unitchecks.h"
#include "process/upgradecommand.h"
#include "snrecords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The decisions the engine takes from what a box reports: which firmware the
// packing command names, whether radio modules are upgraded, and whether the
// units report the versions that were packed.

namespace {

using namespace SnRecords;

// Creates the missing folders first, as QFile does not. The result is true only if the file opened
// and every byte was accepted; write() returns -1 on an error, which matches no size.
bool write_file(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

}

// Test data columns travel through QVariant, so addColumn and QFETCH accept these types only once
// they are declared to the meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(SnCodeInfo)
Q_DECLARE_METATYPE(ProcessTypeSetting)

class TestDeviceUpgradeDecisions : public QObject, private EngineFixture
{
    Q_OBJECT

private:
    // Replaces the whole identity: the code record is the given one, and everything else goes back
    // to the defaults.
    void box_reports(const SnCodeInfo &record)
    {
        BoxIdentity identity;
        identity.sn_code = record;
        box->set_identity(identity);
    }

    // Upgrade configurations with one template and plain image folders, a
    // normal one and a special one beside it.
    QString write_command_config(const QString &folder, const QString &templ, const QString &language)
    {
        // The folder is part of the path because the image paths in the file are resolved against
        // it; that is how a test sees which configuration was used.
        const QString path = installation->file_path(folder + QStringLiteral("/K7_upg.ini"));
        // All three firm types get the same template, so the choice between them cannot change the
        // expected command. Both texts are filled in by one arg() call, which does not search the
        // inserted template for further markers.
        const QString text = QStringLiteral("[upgrade]\nOLD=%1\nNEW=%1\nNEW_RTX=%1\n"
                                            "TXAPP_PATH=/fw/tx\nTX2APP_PATH=/fw/tx2\nRXAPP_PATH=/fw/rx\n"
                                            "LANGUAGE=%2\nBOXAPP_PATH=/fw/box\nLOGO_PATH=/fw/logo.bin\n"
                                            "RTX_PATH=/fw/rtx\nRTX_BOOT_PATH=/fw/boot.bin\nPKG_PATH=/PKG\n"
                                            "MAIN_VER=1.\nTX_VER=0.7\nRX_VER=0.8\nBOX_VER=0.9\n"
                                            "RTX_VER=1.0.6.6\nRTX_BOOT_VER=1.0.0.1\n")
                                 .arg(templ, language);
        // An empty path tells the caller that writing failed.
        return write_file(path, text.toUtf8()) ? path : QString();
    }

private slots:
    void init()
    {
        // Runs before each data row, so no row sees replies, faults or files of an earlier one. If
        // it fails, the row itself is not run.
        QVERIFY2(set_up_with_box(), qPrintable(set_up_failure()));
    }

    void cleanup()
    {
        tear_down();
    }

    void sn_query_support_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("supported");
        QTest::newRow("the last box without it") << "V1.0.6.5" << false;
        QTest::newRow("the first box with it") << "V1.0.6.6" << true;
        // An exception to the order of versions: V0 is below the border and still counts as
        // supported.
        QTest::newRow("a development box") << "V0" << true;
        QTest::newRow("not a version") << "abc" << false;
        QTest::newRow("no version at all") << "" << false;
    }

    void sn_query_support()
    {
        QFETCH(QString, version);
        QFETCH(bool, supported);
        QCOMPARE(is_sn_query_supported(version), supported);
    }

    // The first three rows together hold each code from 0 to 20 exactly once, so a code moved to
    // another class fails here.
    void status_classes_data()
    {
        QTest::addColumn<QVector<int>>("codes");
        QTest::addColumn<int>("status_class");
        QTest::newRow("waiting") << QVector<int>{0, 1, 2, 11, 18} << int(Protocol::StatusClass::kWaiting);
        QTest::newRow("upgrading") << QVector<int>{3, 4, 5, 6, 12, 13, 14, 19} << int(Protocol::StatusClass::kUpgrading);
        QTest::newRow("failed") << QVector<int>{7, 8, 9, 10, 15, 16, 17, 20} << int(Protocol::StatusClass::kFailed);
        // Includes -128 and 127, the ends of a signed byte. An unknown code must neither end the
        // upgrade as failed nor show it as running.
        QTest::newRow("codes no box sends keep the tool waiting")
            << QVector<int>{-1, -128, 21, 127} << int(Protocol::StatusClass::kWaiting);
    }

    void status_classes()
    {
        // The class travels as an int, which needs no meta-type declaration of its own.
        QFETCH(QVector<int>, codes);
        QFETCH(int, status_class);
        for (int code : codes)
            QCOMPARE(int(DeviceUpgrade::classify_box_status(code)), status_class);
    }

    void firm_type_data()
    {
        QTest::addColumn<SnCodeInfo>("record");
        QTest::addColumn<int>("process_type");
        QTest::addColumn<QString>("firm_type");

        SnCodeInfo no_support = BoxIdentity::default_sn_code();
        no_support.rtx_support = 0;
        put(no_support.rxrtx, {9, 9, 9, 9});
        QTest::newRow("no radio-module support") << no_support << 3 << "NEW";

        SnCodeInfo current = BoxIdentity::default_sn_code();
        put(current.rxrtx, {1, 0, 6, 6});
        put(current.tx1rtx, {1, 0, 6, 6});
        put(current.tx2rtx, {1, 0, 6, 6});
        QTest::newRow("every module at the configured version") << current << 3 << "NEW";

        // One module that differs is enough for NEW_RTX, even with the others current. The same
        // record in a first stage gives NEW, so the stage outweighs the versions.
        SnCodeInfo old_tx1 = current;
        put(old_tx1.tx1rtx, {1, 0, 6, 4});
        QTest::newRow("the receiver's module is current, TX1's is not") << old_tx1 << 3 << "NEW_RTX";
        QTest::newRow("a first stage never touches the modules") << old_tx1 << 1 << "NEW";

        SnCodeInfo old_rx = current;
        put(old_rx.rxrtx, {1, 0, 6, 5});
        QTest::newRow("the receiver's module is old") << old_rx << 3 << "NEW_RTX";

        // The third byte is 10, which is no single digit, so the whole module version counts as
        // absent. Since the receiver itself reports a version, an absent module version calls for
        // an upgrade.
        SnCodeInfo hex_letter = current;
        put(hex_letter.rxrtx, {1, 0, 10, 6});
        QTest::newRow("a version byte of 10 reads as no version, the unit has one")
            << hex_letter << 3 << "NEW_RTX";

        // The unit is present by its version while its module reports none; that counts as a
        // module to upgrade.
        SnCodeInfo only_tx2 = empty_record();
        only_tx2.rtx_support = 1;
        put(only_tx2.tx2_ver, {1, 2, 0, 0});
        QTest::newRow("a unit version without any module version") << only_tx2 << 3 << "NEW_RTX";

        // Module support alone is not enough: without any unit there is no module to upgrade.
        SnCodeInfo nothing = empty_record();
        nothing.rtx_support = 1;
        QTest::newRow("no unit reports anything") << nothing << 3 << "NEW";
    }

    void firm_type()
    {
        QFETCH(SnCodeInfo, record);
        QFETCH(int, process_type);
        QFETCH(QString, firm_type);

        // The record has to be in place before the engine reads it below.
        box_reports(record);
        auto engine = engine_for(installation->upgrade_ini());
        QCOMPARE(engine->set_upg_process_type(DeviceUpgrade::ProcessType(process_type), installation->upgrade_ini(),
                                              installation->special_upgrade_ini()),
                 ProcessTypeSetting::kSet);
        // Before a record is read the engine stands at OLD, also after the process type was set.
        // Reading the record is what moves it to NEW or NEW_RTX.
        QCOMPARE(engine->firm_type(), QStringLiteral("OLD"));
        QVERIFY(engine->get_and_check_sn_code());
        QCOMPARE(engine->firm_type(), firm_type);
    }

    // In the expected commands {n} stands for the folder of the normal configuration and {s} for
    // that of the special one. The test replaces them with real paths.
    void packing_command_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("process_type");
        QTest::addColumn<bool>("read_record");
        QTest::addColumn<SnCodeInfo>("record");
        QTest::addColumn<QString>("command");

        // TX1 and TX2 get different codes, so a path or version built from the wrong unit's code
        // is noticed. TX1 and the box share code 3 but use different folder names.
        SnCodeInfo codes = empty_record();
        codes.tx1_code = 3;
        codes.tx2_code = 1;
        codes.rx_code = 2;
        codes.box_code = 3;

        // TX1 has code 3, so /fw/tx is extended by /tx_03; the receiver has code 2 and gets /rx_02
        // with the language behind it.
        QTest::newRow("image folders end in the pair text of the unit code")
            << "%TX_PATH% %TX2_PATH% %BOX_PATH% %RX_PATH%" << "en" << 3 << true << codes
            << "{n}/fw/tx/tx_03 {n}/fw/tx2/tx_01 {n}/fw/box/box_03 {n}/fw/rx/rx_02/en";
        // The slash before the language stays when the language is empty, so the argument ends in
        // "rx_02/".
        QTest::newRow("the receiver folder ends in a slash without a language")
            << "%RX_PATH%" << "" << 3 << true << codes << "{n}/fw/rx/rx_02/";
        // The module path of TX1 stays as configured, while those of TX2 and the receiver lead to
        // subfolders that follow their codes, 1 and 2.
        QTest::newRow("folders without unit codes")
            << "%LOGO_PATH% %TX_RTX_PATH% %TX2_RTX_PATH% %RX_RTX_PATH% %RTX_BOOT_PATH% %PKG_PATH%" << "en" << 3
            << true << codes << "{n}/fw/logo.bin {n}/fw/rtx {n}/fw/rtx/txrtx_01 {n}/fw/rtx/rxrtx_02 "
                                "{n}/fw/boot.bin {n}/PKG";
        // Put together from three parts: "1." from MAIN_VER, the code 3 of TX1 and "0.7" from
        // TX_VER give 1.3.0.7. The module and boot versions are taken over whole.
        QTest::newRow("versions carry the unit code in their second place")
            << "v%TX_SN%.%TX_VER% v%TX2_SN%.%TX_VER% v%RX_SN%.%RX_VER% v%BOX_SN%.%BOX_VER% v%RTX_VER% "
               "v%RTX_BOOT_VER%"
            << "en" << 3 << true << codes << "v1.3.0.7 v1.1.0.7 v1.2.0.8 v1.3.0.9 v1.0.6.6 v1.0.0.1";

        // 0xC8 is 200 unsigned and -56 as a signed byte, and the version text shows the latter. No
        // folder belongs to this code, so the path stays at /fw/tx.
        SnCodeInfo odd_codes = empty_record();
        odd_codes.tx1_code = 0xC8;
        QTest::newRow("a code byte is signed, and an unknown code adds nothing to the folder")
            << "%TX_PATH% v%TX_SN%.%TX_VER% v%RX_SN%.%RX_VER%" << "en" << 3 << true << odd_codes
            << "{n}/fw/tx v1.-56.0.7 v1.0.0.8";

        SnCodeInfo reported = codes;
        put(reported.tx1_ver, {1, 2, 6, 5});
        put(reported.rx_ver, {1, 2, 0, 6});
        QTest::newRow("a first stage keeps the versions the units report")
            << "%TX_PATH%/a.bin v%TX_SN%.%TX_VER% %RX_PATH%/r.bin v%RX_SN%.%RX_VER% v%RTX_VER%" << "en" << 1 << true
            << reported << "{s}/fw/tx/tx_03/a.bin v1.2.6.5 {s}/fw/rx/rx_02/en/r.bin v1.2.0.6 v%RTX_VER%";
        // The same template with units that report no version: both paths move to the normal
        // folder, and the configured versions are used.
        QTest::newRow("a first stage takes a unit without a version from the normal folder")
            << "%TX_PATH%/a.bin v%TX_SN%.%TX_VER% %RX_PATH%/r.bin v%RX_SN%.%RX_VER%" << "en" << 1 << true << codes
            << "{n}/fw/tx/tx_03/a.bin v1.3.0.7 {n}/fw/rx/rx_02/en/r.bin v1.2.0.8";
        // /fw/tx is also the beginning of /fw/tx2. TX1 reports no version and moves to the normal
        // folder; replacing its path as plain text would drag TX2 along, although TX2 reports a
        // version and has to stay in the special one.
        SnCodeInfo tx2_reports = empty_record();
        tx2_reports.tx1_code = 0xC8;
        tx2_reports.tx2_code = 1;
        put(tx2_reports.tx2_ver, {1, 1, 0, 6});
        QTest::newRow("a first stage moves a unit's own path, not another path it is the start of")
            << "%TX_PATH%/a.bin %TX2_PATH%/b.bin %PKG_PATH%" << "en" << 1 << true << tx2_reports
            << "{n}/fw/tx/a.bin {s}/fw/tx2/tx_01/b.bin {s}/PKG";
        // Without a record both versions have 0 in the code place, yet the TX folder is tx_01. The
        // box's path stays in the special folder and gets no subfolder.
        QTest::newRow("a first stage before any record takes every unit from the normal folder")
            << "%TX_PATH%/a.bin v%TX_SN%.%TX_VER% %BOX_PATH%/b.bin v%BOX_SN%.%BOX_VER%" << "en" << 1 << false
            << codes << "{n}/fw/tx/tx_01/a.bin v1.0.0.7 {s}/fw/box/b.bin v1.0.0.9";
    }

    void packing_command()
    {
        QFETCH(QString, templ);
        QFETCH(QString, language);
        QFETCH(int, process_type);
        QFETCH(bool, read_record);
        QFETCH(SnCodeInfo, record);
        QFETCH(QString, command);

        // Both files have the same content, so the folder is the only thing that shows which of
        // them a path came from.
        const QString normal_ini = write_command_config(QStringLiteral("normal"), templ, language);
        const QString special_ini = write_command_config(QStringLiteral("special"), templ, language);
        QVERIFY(!normal_ini.isEmpty() && !special_ini.isEmpty());
        // Switches module support off for every row, which keeps the firm type away from NEW_RTX
        // whatever the record holds.
        record.rtx_support = 0;
        box_reports(record);

        auto engine = engine_for(normal_ini);
        QCOMPARE(engine->set_upg_process_type(DeviceUpgrade::ProcessType(process_type), normal_ini, special_ini),
                 ProcessTypeSetting::kSet);
        // Rows without a record also check that the engine has not asked the box for one on its
        // own.
        if (read_record)
            QVERIFY(engine->get_and_check_sn_code());
        else
            QCOMPARE(box->request_count(0xA5), 0);

        // Splitting comes before the real folders are put in, so a space in the installation's
        // path cannot break an argument apart.
        QStringList arguments = command.split(QLatin1Char(' '));
        arguments.replaceInStrings(QStringLiteral("{n}"), installation->file_path(QStringLiteral("normal")));
        arguments.replaceInStrings(QStringLiteral("{s}"), installation->file_path(QStringLiteral("special")));
        QCOMPARE(engine->get_upg_cmd(), arguments);
    }

    // Types 2 and 3 need the normal configuration alone, type 1 needs both. Each missing one is
    // tried separately, and an unknown type is refused even with both present.
    void process_type_needs_only_the_configuration_it_uses_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("with_normal");
        QTest::addColumn<bool>("with_special");
        QTest::addColumn<ProcessTypeSetting>("result");
        const ProcessTypeSetting set = ProcessTypeSetting::kSet;
        const ProcessTypeSetting missing = ProcessTypeSetting::kConfigurationMissing;
        QTest::newRow("normal upgrade, no special configuration") << 3 << true << false << set;
        QTest::newRow("second stage, no special configuration") << 2 << true << false << set;
        QTest::newRow("first stage, both configurations") << 1 << true << true << set;
        QTest::newRow("first stage, no special configuration") << 1 << true << false << missing;
        QTest::newRow("first stage, no normal configuration") << 1 << false << true << missing;
        QTest::newRow("normal upgrade, no normal configuration") << 3 << false << true << missing;
        QTest::newRow("no such type") << 4 << true << true << ProcessTypeSetting::kUnknownType;
    }

    void process_type_needs_only_the_configuration_it_uses()
    {
        QFETCH(int, type);
        QFETCH(bool, with_normal);
        QFETCH(bool, with_special);
        QFETCH(ProcessTypeSetting, result);
        // Starts without port or configuration, so what is read afterwards can only come from the
        // call under test.
        DeviceUpgrade engine(QString(), QString(), DeviceUpgrade::ProcessType::kNormalUpgrade);
        QCOMPARE(engine.set_upg_process_type(DeviceUpgrade::ProcessType(type),
                                             with_normal ? installation->upgrade_ini() : QString(),
                                             with_special ? installation->special_upgrade_ini() : QString()),
                 result);
        // The type is stored even when the call reports a failure, and even when the type is
        // unknown.
        QCOMPARE(engine.process_type(), ProcessType(type));
        // The configuration of the chosen type is open: its box version is read.
        QCOMPARE(engine.get_ini_box_ver(), result != ProcessTypeSetting::kSet ? QString()
                                           : type == 1                        ? QString("106")
                                                                              : QString("107"));
    }

    void template_of_the_firm_type()
    {
        const QString path = installation->file_path(QStringLiteral("rtx_only.ini"));
        // The file has a template for NEW_RTX alone, so the command shows which firm type was
        // looked up.
        QVERIFY(write_file(path, "[upgrade]\nNEW_RTX=%PKG_PATH% v1.0.0.1\nPKG_PATH=/P\n"));
        auto engine = engine_for(path);
        QVERIFY(engine->get_and_check_sn_code());
        QCOMPARE(engine->firm_type(), QStringLiteral("NEW_RTX"));
        QCOMPARE(engine->get_upg_cmd(), QStringList({installation->file_path(QStringLiteral("P")), "v1.0.0.1"}));

        // The same engine reads a second record with module support off. The firm type follows the
        // latest record, and as NEW has no template here the command is empty, not the one from
        // before.
        BoxIdentity identity;
        identity.sn_code.rtx_support = 0;
        box->set_identity(identity);
        QVERIFY(engine->get_and_check_sn_code());
        QCOMPARE(engine->firm_type(), QStringLiteral("NEW"));
        QCOMPARE(engine->get_upg_cmd(), QStringList());
    }

    // The log's line of the packing command reads back as the same
    // arguments: whatever a shell would split or read is quoted.
    void packing_command_text_quotes_what_needs_it()
    {
        // A quote inside a text closes the quoted part, adds an escaped quote and opens it again:
        // it's becomes 'it'\''s'. The empty argument has to appear as '' or it would vanish, and
        // $HOME is quoted so that a shell does not expand it.
        const QStringList arguments = {"/fw/tx/txapp.bin", "v1.1.0.7", "/a b/固件 v2/rx.bin", "it's", "", "$HOME"};
        QCOMPARE(UpgradeCommand::text_of(arguments),
                 QStringLiteral("/fw/tx/txapp.bin v1.1.0.7 '/a b/固件 v2/rx.bin' 'it'\\''s' '' '$HOME'"));
    }

    // Spaces inside a path stay in its argument; the template's own spaces
    // separate the arguments, however many there are.
    void packing_command_keeps_paths_whole()
    {
        // The two functions stand in for the configuration and the unit codes. Every key but
        // PKG_PATH is empty, so %LOGO_PATH% becomes the bare root folder, to which the template
        // adds /logo.bin.
        const UpgradeCommand command([](const QString &key) { return key == "PKG_PATH" ? QString("/P") : QString(); },
                                     [](quint8, int) { return QString(); });
        const UpgradeCommand::Paths paths = command.paths(QStringLiteral("/a b/固件 v2"), {});
        // Spaces at both ends and the run of three must not produce empty arguments, while the
        // space in "/a b" arrives through a placeholder and must not split one.
        QCOMPARE(command.build(QStringLiteral("  %LOGO_PATH%/logo.bin   v1.0.0.0 %PKG_PATH% v1.0.0.7 "), paths, {}, {}),
                 QStringList({"/a b/固件 v2/logo.bin", "v1.0.0.0", "/a b/固件 v2/P", "v1.0.0.7"}));
    }

    void configured_box_version()
    {
        auto engine = engine_for(installation->upgrade_ini());
        QCOMPARE(engine->get_ini_box_ver(), QStringLiteral("107"));
        // The configuration is the same, but without a port name the engine gives no box version.
        DeviceUpgrade without_port(QString(), installation->upgrade_ini());
        QCOMPARE(without_port.get_ini_box_ver(), QString());
    }

    void status_now_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<quint8>("wrong_command");
        QTest::addColumn<int>("status");
        // The first byte is the status, 9; the second, 0x32, does not change the result.
        QTest::newRow("the box's code") << QByteArray::fromHex("0932") << quint8(0) << 9;
        QTest::newRow("an empty reply reads as code 0") << QByteArray() << quint8(0) << 0;
        // The box answers under another command. Such a frame must not be read as status 3, so the
        // engine waits on and ends with 20, a code of the failed class.
        QTest::newRow("a reply of another command is no reply") << QByteArray::fromHex("0300") << quint8(0xF1) << 20;
    }

    void status_now()
    {
        QFETCH(QByteArray, reply);
        QFETCH(quint8, wrong_command);
        QFETCH(int, status);
        box->set_reply_payload(0xF2, reply);
        BoxFaults faults;
        // Zero, as in the other rows, leaves the replies under their own command.
        faults.wrong_command = wrong_command;
        box->set_faults(faults);
        auto engine = engine_for(installation->upgrade_ini());

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(engine->get_box_status_now(3000), status);
        // Without a valid reply the full 3000 ms have to pass, so a stray frame does not end the
        // wait early. A valid or empty reply has to return well before that.
        if (status == 20)
            QVERIFY(clock.elapsed() >= 3000);
        else
            QVERIFY(clock.elapsed() < 1000);
    }

    void stored_package_query_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QVector<int>>("built");
        QTest::addColumn<bool>("send");
        // One byte for the item count, then four bytes per version whose digits are strung
        // together: 01 01 00 07 gives 1107 and 01 00 06 06 gives 1066.
        const QByteArray held = QByteArray::fromHex("05" "01010007" "01010007" "01020007" "01030007" "01000606");
        QTest::newRow("the box holds this package") << held << QVector<int>{5, 1107, 1107, 1207, 1307, 1066} << false;
        QTest::newRow("one version differs") << held << QVector<int>{5, 1107, 1107, 1207, 1308, 1066} << true;
        QTest::newRow("the item count differs") << held << QVector<int>{4, 1107, 1107, 1207, 1307, 1066} << true;
        // The reply ends after the first version. The other four read as 0 and match the zeros of
        // the built package, so nothing is sent.
        QTest::newRow("a short reply reads the missing bytes as 0")
            << QByteArray::fromHex("0501010007") << QVector<int>{5, 1107, 0, 0, 0, 0} << false;
    }

    void stored_package_query()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QVector<int>, built);
        QFETCH(bool, send);
        box->set_reply_payload(0xF0, reply);
        auto engine = engine_for(installation->upgrade_ini());
        // The first number is the item count, the other five are the versions in the order of the
        // reply.
        QCOMPARE(engine->is_need_to_send_package({built[0], built[1], built[2], built[3], built[4], built[5]}), send);
    }

    void port_services()
    {
        auto engine = engine_for(installation->upgrade_ini());
        // The engine already has its port, so another attempt to open it is reported as failed.
        QCOMPARE(engine->attempt_open_comport(), DeviceUpgrade::PortOpening::kFailed);
        QElapsedTimer clock;
        clock.start();
        // The pause is part of the call, so it must not return before the 300 ms are over. The
        // status query that follows proves the reopened port works.
        QCOMPARE(engine->reopen_comport_after(300), DeviceUpgrade::PortOpening::kOpened);
        QVERIFY(clock.elapsed() >= 300);
        QCOMPARE(engine->get_box_status_now(3000), 0);
    }

    // Every row starts from a record that would be confirmed or from an empty one, then changes
    // what the check should stumble over.
    void upgrade_result_data()
    {
        QTest::addColumn<QString>("packed_rtx");
        QTest::addColumn<SnCodeInfo>("record");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("log_text");

        // Packed: TX1 and TX2 v1.1.0.7, RX v1.2.0.7, and the modules at packed_rtx.
        const SnCodeInfo all = upgraded_record();
        QTest::newRow("every unit and module at the packed version")
            << "v1.0.6.6" << all << int(UnitChecks::kConfirmed) << QString();

        SnCodeInfo other_code = all;
        put(other_code.tx1_ver, {1, 3, 0, 7});
        QTest::newRow("the code place of a unit version is not compared")
            << "v1.0.6.6" << other_code << int(UnitChecks::kConfirmed) << QString();

        // Pointers to members let one loop run the same two cases for each unit, with the results
        // expected for that unit.
        const struct
        {
            const char *name;
            quint8 SnCodeInfo::*flag;
            quint8 (SnCodeInfo::*version)[4];
            UnitChecks::CheckResult differs;
            UnitChecks::CheckResult silent;
        } units[] = {
            {"TX1", &SnCodeInfo::tx1_flag, &SnCodeInfo::tx1_ver, UnitChecks::kTx1Differs, UnitChecks::kTx1Silent},
            {"TX2", &SnCodeInfo::tx2_flag, &SnCodeInfo::tx2_ver, UnitChecks::kTx2Differs, UnitChecks::kTx2Silent},
            {"RX", &SnCodeInfo::rx_flag, &SnCodeInfo::rx_ver, UnitChecks::kRxDiffers, UnitChecks::kRxSilent},
        };
        for (const auto &unit : units) {
            // A fresh copy for each case, so the change to one unit does not carry over to the
            // next. The last byte goes from 7 to 6.
            SnCodeInfo differs = all;
            (differs.*unit.version)[3] = 6;
            QTest::addRow("%s reports another version", unit.name) << "v1.0.6.6" << differs << int(unit.differs) << QString();
            SnCodeInfo silent = all;
            // Clears the version and leaves the rest of the record, so the unit still counts as
            // there. That has a result of its own, apart from a differing version.
            put(silent.*unit.version, {});
            QTest::addRow("%s is there but reports no version", unit.name)
                << "v1.0.6.6" << silent << int(unit.silent) << QString();
        }

        SnCodeInfo old_modules = all;
        put(old_modules.rxrtx, {1, 0, 6, 5});
        QTest::newRow("a package without a module image skips the modules")
            << "" << old_modules << int(UnitChecks::kConfirmed) << QString();
        QTest::newRow("three units, one module behind")
            << "v1.0.6.6" << old_modules << int(UnitChecks::kThreeUnitsModuleDiffers) << QString();

        // Nothing compared confirms nothing, with or without a module image.
        SnCodeInfo none = empty_record();
        QTest::newRow("no unit there at all")
            << "v1.0.6.6" << none << int(UnitChecks::kNothingCompared) << "设备接入数量异常=";
        QTest::newRow("no unit there, no module image")
            << "" << none << int(UnitChecks::kNothingCompared) << "no unit version to compare";

        // Edited step by step over three rows, which works because each row stores its own copy.
        // TX1's module is behind first, then made current so that TX2's is noticed, then TX2's is
        // cleared so that the receiver's is.
        SnCodeInfo tx1_alone = empty_record();
        put(tx1_alone.tx1_ver, {1, 1, 0, 7});
        put(tx1_alone.tx1rtx, {1, 0, 6, 5});
        QTest::newRow("one unit, its module behind")
            << "v1.0.6.6" << tx1_alone << int(UnitChecks::kOneUnitTx1ModuleDiffers) << QString();
        put(tx1_alone.tx1rtx, {1, 0, 6, 6});
        put(tx1_alone.tx2rtx, {1, 0, 6, 5});
        QTest::newRow("one unit, TX2's module behind")
            << "v1.0.6.6" << tx1_alone << int(UnitChecks::kOneUnitTx2ModuleDiffers) << QString();
        put(tx1_alone.tx2rtx, {});
        put(tx1_alone.rxrtx, {1, 0, 6, 5});
        QTest::newRow("one unit, the receiver's module behind")
            << "v1.0.6.6" << tx1_alone << int(UnitChecks::kOneUnitRxModuleDiffers) << QString();

        // The receiver has the packed version but no module version, which is reported as missing
        // and not as different.
        SnCodeInfo rx_alone = empty_record();
        put(rx_alone.rx_ver, {1, 2, 0, 7});
        rx_alone.rx_flag = 1;
        QTest::newRow("the receiver alone reports no module version")
            << "v1.0.6.6" << rx_alone << int(UnitChecks::kOneUnitRxModuleMissing) << QString();

        // The receiver's module is behind as well, but the result names TX1's missing module
        // version. Once TX1 is current and TX2 has none, TX2's missing version is named in the
        // same way.
        SnCodeInfo two = all;
        put(two.rx_ver, {});
        two.rx_flag = 0;
        put(two.tx1rtx, {});
        put(two.rxrtx, {1, 0, 6, 5});
        QTest::newRow("two units, TX1 without a module version")
            << "v1.0.6.6" << two << int(UnitChecks::kTwoUnitsTx1ModuleMissing) << QString();
        put(two.tx1rtx, {1, 0, 6, 6});
        put(two.tx2rtx, {});
        QTest::newRow("two units, TX2 without a module version")
            << "v1.0.6.6" << two << int(UnitChecks::kTwoUnitsTx2ModuleMissing) << QString();
        // The other way round: TX2's module is behind and the receiver's has no version. The
        // missing one is reported here too.
        put(two.tx2rtx, {1, 0, 6, 5});
        put(two.rxrtx, {});
        QTest::newRow("two units, no receiver module, TX2's behind")
            << "v1.0.6.6" << two << int(UnitChecks::kTwoUnitsRxModuleMissing) << QString();
    }

    void upgrade_result()
    {
        QFETCH(QString, packed_rtx);
        QFETCH(SnCodeInfo, record);
        QFETCH(int, result);
        QFETCH(QString, log_text);

        QTemporaryDir images;
        QStringList command;
        // The images need some content but no real firmware: ten bytes of the first letter of each
        // name.
        for (const char *name : {"txapp", "tx2app", "rxapp", "rxrtx"})
            QVERIFY(write_file(images.filePath(QLatin1String(name) + ".bin"), QByteArray(10, char(name[0]))));
        // The command is a row of pairs, each a path and its version. The version texts are what
        // the box's record is compared with later.
        command << images.filePath("txapp.bin") << "v1.1.0.7" << images.filePath("tx2app.bin") << "v1.1.0.7"
                << images.filePath("rxapp.bin") << "v1.2.0.7";
        // Leaving this pair out makes a package without a module image.
        if (!packed_rtx.isEmpty())
            command << images.filePath("rxrtx.bin") << packed_rtx;
        // The last pair names the package to be written and its own version.
        command << images.filePath("PKG") << "v1.0.0.1";

        box_reports(record);
        auto engine = engine_for(installation->upgrade_ini());
        // Packing has to come before the check, which compares the box's record with the versions
        // packed here. A result of 0 means success.
        QCOMPARE(engine->run_pack_pkg(command), 0);
        // Started after the packing, so its messages cannot satisfy the log check below.
        LogCapture log;
        // Empty up to the check and filled by it with the reply as it came, which shows that the
        // check asks the box itself.
        QVERIFY(engine->reported_sn_reply().isEmpty());
        QCOMPARE(engine->check_upg_succeed_by_sn(), UnitChecks::CheckResult(result));
        QCOMPARE(engine->reported_sn_reply(), record_to_bytes(record));
        if (!log_text.isEmpty())
            QVERIFY(log.contains(log_text));
    }
};

QTEST_GUILESS_MAIN(TestDeviceUpgradeDecisions)
#include "tst_deviceupgrade_decisions.moc"
