/*
 * Drives complete upgrades against a simulated box and checks what the box received, what the
 * engine reported and how it ended. Each test starts from a fresh fixture and engine, sets a
 * process type and starts the upgrade. A successful start leads to a reboot of the box, so the
 * port has to be opened again before the box's own upgrade can be followed and its unit versions
 * checked. Progress signals collect in one shared list, which tests clear between phases so that
 * each phase is judged on its own values.
 */
#include "enginefixture.h"
#include "linkwait.h"
#include "logcapture.h"
#include "process/unitchecks.h"
#include "package/upgradepackagereader.h"
#include "smallfilesystem.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <sys/stat.h>
#include <memory>

// Whole upgrade runs with the shipped configuration against the simulated
// box: pack, deliver, follow the box through its reboot and its own upgrade,
// and check the versions its units report afterwards.

namespace {

// Bounds two waits separately, the one for the reboot and the one for the port, so a reopening may
// take about twice this long.
constexpr int kComeBackMsec = 10000;

using Progress = QVector<QPair<BurnStage, int>>;

// Keeps the order of the signals: (transferring, 100), (upgrading, 500), (transferring, 200) gives
// 100, 200 for transferring. A stage that was never reported gives an empty list, on which first()
// and last() must not be called.
QVector<int> values_of(const Progress &progress, BurnStage stage)
{
    QVector<int> values;
    for (const auto &entry : progress)
        if (entry.first == stage)
            values.append(entry.second);
    return values;
}

// Equal neighbours pass, so 100, 100, 200 counts as rising. An empty list passes as well, which is
// why the tests also check a size or an end value.
bool rising(const QVector<int> &values)
{
    return std::is_sorted(values.begin(), values.end());
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray file_content(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fails when the key has no line yet, so that a test cannot go on with an unchanged configuration.
// With key NEW_RTX and an empty value the line becomes "NEW_RTX=".
bool set_config_line(const QString &path, const QString &key, const QString &value)
{
    QString text = QString::fromUtf8(file_content(path));
    // The multiline option lets ^ and $ match at each line instead of only at the ends of the
    // text. The key enters the pattern unescaped, so it must hold no characters special to regular
    // expressions.
    const QRegularExpression line(QStringLiteral("^%1=.*$").arg(key), QRegularExpression::MultilineOption);
    if (!text.contains(line))
        return false;
    // Replaces each line that matches. A backslash followed by a digit in the value would be read
    // as a reference to a capture group.
    text.replace(line, key + QLatin1Char('=') + value);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) > 0;
}

}

// The data tables carry these types inside QVariant, which needs them declared as metatypes; the
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(BoxIdentity)
Q_DECLARE_METATYPE(FollowResult)
Q_DECLARE_METATYPE(EngineResult)

class TestDeviceUpgradeRun : public QObject, private EngineFixture
{
    Q_OBJECT

private:
    Progress progress;
    // The reboot count at the last reopening. Comparing against it makes a second stage wait for a
    // new reboot instead of accepting the first one again.
    int reboots_seen = 0;

    // The engine for the shipped configuration, its progress recorded.
    void make_recorded_engine()
    {
        // The connection belongs to this one engine object. A test that replaces the engine has to
        // come through here again, or its progress list stays empty.
        make_engine();
        connect(engine.get(), &DeviceUpgrade::burn_progress, this,
                [this](BurnStage stage, int value) { progress.append({stage, value}); });
    }

    // The box reboots after it took the package: its port goes away for a
    // while and comes back as a new device.
    bool reopen_after_reboot()
    {
        // Waiting for the count first keeps the loop below from meeting the port of a box that has
        // not gone down yet.
        if (!wait_until([this] { return box->reboot_count() > reboots_seen; }, kComeBackMsec))
            return false;
        // In the two-stage test the first call moves this from 0 to 1, so the second call waits
        // until the count reaches 2.
        reboots_seen = box->reboot_count();
        QElapsedTimer clock;
        clock.start();
        // Attempts fail while the port is away, so they repeat until one opens or the bound has
        // passed.
        while (engine->attempt_open_comport() != DeviceUpgrade::PortOpening::kOpened) {
            if (clock.elapsed() > kComeBackMsec)
                return false;
            engine->delay_msec(100);
        }
        return true;
    }

private slots:
    // Qt Test calls this before each test and each data row. One test object serves them all, so
    // the recorded values and the reboot count would otherwise carry over.
    void init()
    {
        QVERIFY2(set_up_with_box(), qPrintable(set_up_failure()));
        progress.clear();
        reboots_seen = 0;
        make_recorded_engine();
    }

    // Runs after a failed check too, because a failing QCOMPARE or QVERIFY only returns from the
    // test function.
    void cleanup()
    {
        tear_down();
    }

    void normal_upgrade()
    {
        QCOMPARE(engine->check_status_support(), StatusSupport::kSupported);
        QCOMPARE(set_process_type(ProcessType::kNormalUpgrade), ProcessTypeSetting::kSet);

        QCOMPARE(engine->start_device_upgrade(), EngineResult::kSucceeded);
        QCOMPARE(engine->firm_type(), QStringLiteral("NEW_RTX"));
        const QString package = engine->package_path();
        // More than 255 blocks of 1024 bytes, so the transfer has more blocks than a single byte
        // can count.
        QVERIFY(QFileInfo(package).size() > 255 * 1024);
        QCOMPARE(box->received_file(), file_content(package));
        QVERIFY2(box->holds_package(), qPrintable(box->package_error()));
        const QVector<int> transfer = values_of(progress, BurnStage::kTransferring);
        // One progress value per block of 1024 bytes, with the last partial block counted as a
        // whole one: 262000 bytes give (262000 + 1023) / 1024 = 256.
        QCOMPARE(transfer.size(), int((QFileInfo(package).size() + 1023) / 1024));
        QVERIFY(rising(transfer));
        // The transfer fills the scale up to 500; the box's own upgrade takes it on to 1000.
        QCOMPARE(transfer.last(), 500);

        QVERIFY(reopen_after_reboot());
        // The reopening only proves that at least one reboot happened; this rules out a second.
        QCOMPARE(box->reboot_count(), 1);
        progress.clear();
        QCOMPARE(engine->refresh_box_upgrade_status(), FollowResult::kSucceeded);
        const QVector<int> upgrading = values_of(progress, BurnStage::kUpgrading);
        // Equal sizes mean that no other stage was reported while the box was followed.
        QCOMPARE(upgrading.size(), progress.size());
        QVERIFY(upgrading.size() >= 2);
        QVERIFY(upgrading.first() >= 500);
        QVERIFY(rising(upgrading));
        QCOMPARE(upgrading.last(), 1000);
        QCOMPARE(engine->last_box_status(), 19);

        // A followed upgrade can succeed and still leave wrong versions, as a row of
        // box_upgrade_ends_badly shows, so the units are checked separately.
        QCOMPARE(engine->check_upg_succeed_by_sn(), UnitChecks::kConfirmed);
    }

    // Older firmware does not support the status query and gets two packages in turn. The scale is
    // shared between them: the first stage ends at 100, the second starts no lower and ends at
    // 500.
    void two_stage_upgrade()
    {
        BoxUpgradePlan plan;
        plan.legacy_firmware = true;
        box->set_upgrade_plan(plan);

        QCOMPARE(engine->check_status_support(), StatusSupport::kUnsupported);
        QCOMPARE(set_process_type(ProcessType::kSpecialFirstStage), ProcessTypeSetting::kSet);
        QCOMPARE(engine->start_device_upgrade(), EngineResult::kSucceeded);
        QCOMPARE(engine->firm_type(), QStringLiteral("NEW"));
        QCOMPARE(box->received_file_name(), QStringLiteral("K7Q2AS_v1.0.0.6.img"));
        const QVector<int> first = values_of(progress, BurnStage::kTransferring);
        QVERIFY(first.first() > 0 && first.last() == 100 && rising(first));

        QVERIFY(reopen_after_reboot());
        QCOMPARE(engine->get_box_status_now(3000), 0);
        // Without this the first stage's values would mix with the second's, since both are
        // reported as transferring.
        progress.clear();
        QCOMPARE(set_process_type(ProcessType::kSpecialSecondStage), ProcessTypeSetting::kSet);
        QCOMPARE(engine->start_device_upgrade(), EngineResult::kSucceeded);
        QCOMPARE(box->received_file_name(), QStringLiteral("K7Q2A_v1.0.0.7.img"));
        const QVector<int> second = values_of(progress, BurnStage::kTransferring);
        QVERIFY(second.first() >= 100 && second.last() == 500 && rising(second));

        QVERIFY(reopen_after_reboot());
        QCOMPARE(engine->refresh_box_upgrade_status(), FollowResult::kSucceeded);
        QCOMPARE(engine->check_upg_succeed_by_sn(), UnitChecks::kConfirmed);
    }

    void first_stage_packs_the_special_box_image_data()
    {
        QTest::addColumn<BoxIdentity>("identity");
        QTest::addColumn<bool>("code_0_has_a_folder");
        QTest::newRow("a whole kit") << BoxIdentity() << true;
        QTest::newRow("no second transmitter") << BoxIdentity::without_second_transmitter() << true;
        // Then the second transmitter's path is the special folder itself.
        QTest::newRow("no second transmitter, no folder for its code")
            << BoxIdentity::without_second_transmitter() << false;
    }

    // Only a unit without a version takes its image from the normal folder;
    // the box image and the package stay with the special configuration.
    void first_stage_packs_the_special_box_image()
    {
        QFETCH(BoxIdentity, identity);
        QFETCH(bool, code_0_has_a_folder);
        if (!code_0_has_a_folder) {
            // The engine holds the settings object the reload replaces.
            engine.reset();
            // Takes away the folder belonging to code 0 before the settings are reloaded and the
            // engine is built anew on them.
            installation->remove_setting(QStringLiteral("sn_pair_tx"), QStringLiteral("0"));
            installation->reload_settings();
            make_recorded_engine();
        }
        box->set_identity(identity);
        BoxUpgradePlan plan;
        plan.legacy_firmware = true;
        box->set_upgrade_plan(plan);

        QCOMPARE(set_process_type(ProcessType::kSpecialFirstStage), ProcessTypeSetting::kSet);
        QCOMPARE(engine->start_device_upgrade(), EngineResult::kSucceeded);

        const QString name = QStringLiteral("K7Q2AS_v1.0.0.6.img");
        QCOMPARE(box->received_file_name(), name);
        // Absolute paths are compared so that a different spelling of the same location does not
        // matter.
        QCOMPARE(QFileInfo(engine->package_path()).absoluteFilePath(),
                 QFileInfo(installation->file_path("internal_special_upg/K7Q2A/" + name)).absoluteFilePath());
        QVERIFY(!QFile::exists(installation->file_path("internal_upg/K7Q2A/" + name)));
        UpgradePackageReader reader;
        QVERIFY(reader.read_bytes(box->received_file()));
        QCOMPARE(reader.items().size(), 1);
        QCOMPARE(reader.items().first().name, QStringLiteral("boxapp"));
        // Comparing the bytes shows which folder the image came from, which the item name alone
        // could not.
        QCOMPARE(reader.item_data(0),
                 file_content(installation->file_path("internal_special_upg/K7Q2A/firmware/box/box_03/boxapp.bin")));
    }

    // The first run leaves its package with the box; the second finds it there and orders the
    // burning without delivering it again.
    void package_already_held()
    {
        BoxIdentity identity;
        identity.sn_code.rtx_support = 0;
        box->set_identity(identity);
        QCOMPARE(set_process_type(ProcessType::kNormalUpgrade), ProcessTypeSetting::kSet);
        QCOMPARE(engine->start_device_upgrade(), EngineResult::kSucceeded);
        QVERIFY(reopen_after_reboot());
        QCOMPARE(engine->refresh_box_upgrade_status(), FollowResult::kSucceeded);
        QCOMPARE(engine->check_upg_succeed_by_sn(), UnitChecks::kConfirmed);

        // Limits the byte search below to what the second run sends.
        box->clear_received_bytes();
        progress.clear();
        QCOMPARE(engine->start_device_upgrade(), EngineResult::kSucceeded);
        QCOMPARE(box->request_count(0xF1), 1);
        QCOMPARE(box->request_count(0xA1), 1);
        QCOMPARE(box->received_bytes().count(QByteArray::fromHex("aaddf100")), 1);
        // A delivery would report a value for each block; here the progress goes straight to the
        // end of the transfer.
        QCOMPARE(progress, (Progress{{BurnStage::kTransferring, 500}}));

        QVERIFY(reopen_after_reboot());
        QCOMPARE(engine->refresh_box_upgrade_status(), FollowResult::kSucceeded);
        QCOMPARE(engine->check_upg_succeed_by_sn(), UnitChecks::kConfirmed);
    }

    void burn_order_unanswered()
    {
        QCOMPARE(set_process_type(ProcessType::kNormalUpgrade), ProcessTypeSetting::kSet);
        QCOMPARE(engine->start_device_upgrade(), EngineResult::kSucceeded);
        QVERIFY(reopen_after_reboot());

        // The fault is set only after a complete delivery, because the box has to hold the package
        // before an order to burn it can go unanswered.
        BoxFaults faults;
        faults.refuse_burn_order = true;
        box->set_faults(faults);
        progress.clear();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(engine->start_device_upgrade(), EngineResult::kStoredPackageNotBurnt);
        // The engine must give the box at least five seconds to answer before it gives up.
        QVERIFY(clock.elapsed() >= 5000);
        QVERIFY(progress.isEmpty());
    }

    // An empty key leaves the configuration alone and an empty image path leaves the images alone.
    // The three image rows share one path and differ by their tag, which packing_fails reads to
    // choose the damage.
    void packing_fails_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("damaged_image");
        QTest::addColumn<bool>("full_file_system");
        QTest::addColumn<EngineResult>("result");
        const QString rx = QStringLiteral("internal_upg/K7Q2A/firmware/rx/rx_02/en/rxapp.bin");
        QTest::newRow("an image is missing") << QString() << QString() << rx << false << EngineResult::kImageMissing;
        QTest::newRow("an image is empty") << QString() << QString() << rx << false << EngineResult::kFileRefused;
        QTest::newRow("an image is a pipe") << QString() << QString() << rx << false << EngineResult::kFileRefused;
        QTest::newRow("the template is empty") << "NEW_RTX" << QString() << QString() << false << EngineResult::kPackageNotBuilt;
        QTest::newRow("the package cannot be written")
            << "PKG_PATH" << "/no/such/folder/K7Q2A" << QString() << false << EngineResult::kPackageNotBuilt;
        // The value is a path below the product's folder plus the start of the file name:
        // /full/K7Q2A ends up as full/K7Q2A_v1.0.0.7.img.
        QTest::newRow("the file system is full") << "PKG_PATH" << "/full/K7Q2A" << QString() << true << EngineResult::kPackageNotBuilt;
    }

    // Nothing is sent, and the package built by an earlier run stays as it was.
    void packing_fails()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, damaged_image);
        QFETCH(bool, full_file_system);
        QFETCH(EngineResult, result);
        QDir package_folder(installation->file_path("internal_upg/K7Q2A"));
        std::unique_ptr<SmallFileSystem> small;
        if (full_file_system) {
            // Moves package_folder itself into the small file system, so the checks further down
            // look there too.
            QVERIFY(package_folder.mkdir("full") && package_folder.cd("full"));
            small = std::make_unique<SmallFileSystem>(package_folder.path(), 64);
            if (!small->is_mounted())
                QSKIP(qPrintable(small->reason()));
        }
        // Bears the name the run would give its own package, so an overwrite would show in the
        // content.
        const QString earlier = package_folder.filePath("K7Q2A_v1.0.0.7.img");
        QFile earlier_file(earlier);
        QVERIFY(earlier_file.open(QIODevice::WriteOnly) && earlier_file.write("an earlier package") > 0);
        earlier_file.close();
        // Hidden files are listed as well, so that a temporary file left behind by the failed run
        // would be noticed.
        const QStringList files_before = package_folder.entryList(QDir::Files | QDir::Hidden);
        if (!key.isEmpty())
            QVERIFY(set_config_line(installation->upgrade_ini(), key, value));
        const QString image = installation->file_path(damaged_image);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // All three image rows start by removing the file; two of them then put something else in
        // its place.
        if (!damaged_image.isEmpty())
            QVERIFY(QFile::remove(image));
        // Opening for writing creates the file, and the temporary object closes it at once with
        // nothing in it.
        if (tag == "an image is empty")
            QVERIFY(QFile(image).open(QIODevice::WriteOnly));
        // mkfifo fails on an existing path, so the removal above has to come first. A plain
        // blocking open of a pipe without a writer would hang, so the run must refuse it instead
        // of waiting.
        if (tag == "an image is a pipe")
            QCOMPARE(mkfifo(QFile::encodeName(image).constData(), 0600), 0);

        QCOMPARE(set_process_type(ProcessType::kNormalUpgrade), ProcessTypeSetting::kSet);
        QCOMPARE(engine->start_device_upgrade(), result);
        // The space after the path makes sure the text names the whole path and not just a longer
        // one that begins alike.
        if (!damaged_image.isEmpty())
            QVERIFY2(engine->package_problem_text().startsWith(QFileInfo(image).absoluteFilePath() + " "),
                     qPrintable(engine->package_problem_text()));
        if (full_file_system)
            QVERIFY2(engine->package_problem_text().startsWith("cannot write the package " + package_folder.path()
                                                               + "/K7Q2A_v1.0.0.7.img: No space left on device;"),
                     qPrintable(engine->package_problem_text()));
        QCOMPARE(box->request_count(0xF0), 0);
        QCOMPARE(box->request_count(0xA1), 0);
        QCOMPARE(file_content(earlier), QByteArray("an earlier package"));
        QCOMPARE(package_folder.entryList(QDir::Files | QDir::Hidden), files_before);
        // The port stays open: the operator may try again at once.
        QCOMPARE(engine->attempt_open_comport(), DeviceUpgrade::PortOpening::kFailed);
    }

    // A check_result of -1 means the versions are not compared, since the box's upgrade has
    // already failed; a fail_code of 0 means no failure is simulated.
    void box_upgrade_ends_badly_data()
    {
        QTest::addColumn<int>("fail_code");
        QTest::addColumn<bool>("wrong_versions");
        QTest::addColumn<FollowResult>("follow_result");
        QTest::addColumn<int>("check_result");
        QTest::newRow("a failure code") << 9 << false << FollowResult::kFailed << -1;
        QTest::newRow("code 20 from the box is a failure too") << 20 << false << FollowResult::kFailed << -1;
        QTest::newRow("the units come back with other versions")
            << 0 << true << FollowResult::kSucceeded << int(UnitChecks::kTx1Differs);
    }

    void box_upgrade_ends_badly()
    {
        QFETCH(int, fail_code);
        QFETCH(bool, wrong_versions);
        QFETCH(FollowResult, follow_result);
        QFETCH(int, check_result);
        BoxFaults faults;
        faults.fail_code = fail_code;
        faults.wrong_versions_after_upgrade = wrong_versions;
        box->set_faults(faults);

        QCOMPARE(set_process_type(ProcessType::kNormalUpgrade), ProcessTypeSetting::kSet);
        // Delivery still succeeds with these faults; they show only once the box upgrades itself.
        QCOMPARE(engine->start_device_upgrade(), EngineResult::kSucceeded);
        QVERIFY(reopen_after_reboot());
        progress.clear();
        // Created after the delivery, so a message found in it comes from following the box.
        LogCapture log;
        QCOMPARE(engine->refresh_box_upgrade_status(), follow_result);
        if (fail_code != 0) {
            // For a failure the second value is the box's code, not a position on the scale: code
            // 9 gives (kUpgradeFailed, 9).
            QCOMPARE(progress.last(), qMakePair(BurnStage::kUpgradeFailed, fail_code));
            QVERIFY(log.contains(QStringLiteral("收纳盒升级失败，失败码为：")));
        }
        if (check_result >= 0)
            QCOMPARE(engine->check_upg_succeed_by_sn(), UnitChecks::CheckResult(check_result));
    }
};

// Gives the tests a core application without a GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDeviceUpgradeRun)
#include "tst_deviceupgrade_run.moc"
