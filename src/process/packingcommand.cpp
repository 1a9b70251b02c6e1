#include "process/packingcommand.h"

#include "utilities/logentry.h"
#include "process/runcontext.h"
#include "process/packagelock.h"
#include "process/unitverification.h"
#include "process/upgradecommand.h"
#include "utilities/installationfolder.h"
#include "utilities/utf8text.h"

#include <QFileInfo>
#include <QSettings>

QStringList PackingCommand::get_upg_cmd(const BoxUnits &units) const
{
    // The builder reaches the configuration only through these two lookups, which go back to the
    // run context.
    const UpgradeCommand command([this](const QString &key) { return run.upgrade_value(key); },
                                 [this](quint8 code, int table) { return run.sn_pair_by_code(code, table); });
    const QString upg_dir = run.configuration_folder();
    UpgradeCommand::Paths paths = command.paths(upg_dir, units.codes);
    // Settled before the log and the build, so both see the same final package path.
    paths.pkg = InstallationFolder::package_file(paths.pkg, upg_dir);

    LOG_ENTRY() << "box firm type = " << units.firm_type << "support rtx = " << int(units.record.rtx_support)
                << Qt::endl << "logo path = " << paths.logo << Qt::endl << "tx path = " << paths.tx
                << Qt::endl << "rx path = " << paths.rx << Qt::endl << "box path = " << paths.box
                << Qt::endl << "tx rtx path = " << paths.tx_rtx << Qt::endl << "tx2 rtx path = " << paths.tx2_rtx
                << Qt::endl << "rx rtx path = " << paths.rx_rtx << Qt::endl << "rtx boot path = " << paths.rtx_boot
                << Qt::endl << "pkg path = " << paths.pkg << Qt::endl << "tx2 path = " << paths.tx2;

    // Stays empty for every other process type; only the special first stage hands the builder the
    // second folder and the box's own versions.
    std::optional<UpgradeCommand::FirstStage> first_stage;
    if (run.process_type() == ProcessType::kSpecialFirstStage) {
        log_first_stage_versions(units);
        first_stage = UpgradeCommand::FirstStage {upg_dir, run.normal_folder(), units.versions};
    }
    // The box's firmware type is itself the configuration key under which the command template is
    // looked up.
    const QStringList cmd = command.build(run.upgrade_value(units.firm_type), paths, units.codes, first_stage);
    LOG_ENTRY() << "now cmd = " << UpgradeCommand::text_of(cmd);
    return cmd;
}

void PackingCommand::log_first_stage_versions(const BoxUnits &units) const
{
    const QMap<QString, QString> &ver_map = units.versions;
    LOG_ENTRY() << "特殊升级，打包版本需要有更改, 版本为：" << Qt::endl
                << "tx1_ver    :" << ver_map.value("tx1_ver") << Qt::endl
                << "tx2_ver    :" << ver_map.value("tx2_ver") << Qt::endl
                << "rx_ver     :" << ver_map.value("rx_ver") << Qt::endl
                << "rxrtx      :" << ver_map.value("rxrtx") << Qt::endl
                << "tx1rtx     :" << ver_map.value("tx1rtx") << Qt::endl
                << "tx2rtx     :" << ver_map.value("tx2rtx");
}

QString PackingCommand::package_folder() const
{
    return folder_of_package(run.configuration_folder(), run.upgrade_value(QStringLiteral("PKG_PATH")));
}

QString PackingCommand::package_folder_of_configuration(const QString &upg_ini_path)
{
    QSettings settings(upg_ini_path, QSettings::IniFormat);
    Utf8Text::use_for(settings);
    return folder_of_package(QFileInfo(upg_ini_path).absolutePath(),
                             settings.value(QStringLiteral("upgrade/PKG_PATH")).toString());
}

QString PackingCommand::folder_of_package(const QString &upg_dir, const QString &package)
{
    return package.isEmpty() ? upg_dir : QFileInfo(upg_dir + package).absolutePath();
}

QString PackingCommand::get_ini_box_ver() const
{
    if (!run.has_configuration())
        return QString();
    // The two values are joined before the dots go: "1.0" and "6.5" become "1065". Nothing but
    // dots is removed.
    QString digits = run.upgrade_value(QStringLiteral("MAIN_VER")) + run.upgrade_value(QStringLiteral("BOX_VER"));
    return digits.remove(QLatin1Char('.'));
}

// That of its package name, the path before the last version.
QString PackingCommand::package_folder_of(const QStringList &cmd)
{
    // With five arguments the name is the one at index 3. A list shorter than two has no such
    // place and gives an empty folder.
    return cmd.size() >= 2 ? QFileInfo(cmd.at(cmd.size() - 2)).absolutePath() : QString();
}

// Takes no lock itself; pack_for_the_box calls it with the folder's lock already held.
int PackingCommand::run_pack_pkg(const QStringList &cmd)
{
    LOG_ENTRY().noquote() << UpgradeCommand::text_of(cmd);
    return packer.start_pack(cmd);
}

// Other runs may pack into the same folder at the same time (a station
// upgrades several boxes at once, and a box with other unit codes gets
// another package under the same name): this run packs and reads its
// package while it holds the folder's lock, and sends what it read.
// Another run packs into the same folder for a fraction of a second; one
// that holds it far longer has hung.
EngineResult PackingCommand::pack_for_the_box(const QStringList &cmd, const PackageReader &read)
{
    PackageLock lock(package_folder_of(cmd));
    const auto pause = [this](int msec) {
        run.pause(msec);
        return !run.is_stopped();
    };
    if (!lock.take(run.timings().package_lock_msec, pause)) {
        package_problem = lock.failure_text();
        return EngineResult::kPackageNotBuilt;
    }
    const int packed = run_pack_pkg(cmd);
    package_problem = packer.problem_text();
    const EngineResult result = result_of_packing(packed);
    if (result != EngineResult::kSucceeded)
        return result;
    if (!read(packer.get_pkg_path()))
        return EngineResult::kFileRefused;
    log_packed_versions(packed);
    return EngineResult::kSucceeded;
}

EngineResult PackingCommand::result_of_packing(int packed)
{
    switch (packed) {
    case UpgradePackagePacker::kPackOk:
        return EngineResult::kSucceeded;
    case UpgradePackagePacker::kPackItemMissing:
        return EngineResult::kImageMissing;
    case UpgradePackagePacker::kPackImageRefused:
    case UpgradePackagePacker::kPackImageNotVouched:
        return EngineResult::kFileRefused;
    // Any answer not named above counts as no package, so a new packer code is never taken for
    // success.
    default:
        return EngineResult::kPackageNotBuilt;
    }
}

// Called only after a successful packing whose package the reader accepted.
void PackingCommand::log_packed_versions(int packed) const
{
    const PackageVersions &versions = packer.versions;
    LOG_ENTRY() << "return packe ret = " << packed << Qt::endl << "pkg_info ini:" << Qt::endl
                << "pkg num  =" << versions.item_count << Qt::endl << "tx1 ver  =" << versions.tx1 << Qt::endl
                << "tx2 ver  =" << versions.tx2 << Qt::endl << "rx  ver  =" << versions.rx << Qt::endl
                << "box ver  =" << versions.box << Qt::endl << "rtx ver  =" << versions.rtx;
}
