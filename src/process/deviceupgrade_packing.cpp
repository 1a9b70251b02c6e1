/*
 * Prepares the packing of a firmware package by joining the upgrade configuration with the unit
 * codes held in the object. get_upg_cmd builds the argument list, run_pack_pkg hands such a list
 * to the packer, and package_folder_of reads the target folder back out of it. The unit codes and
 * ver_map are only read here, so they have to be filled in before the list is built.
 */
#include "deviceupgrade.h"

#include "core/logentry.h"
#include "upgradecommand.h"
#include "utilities/configs.h"
#include "utilities/installationfolder.h"

#include <QFileInfo>

QStringList DeviceUpgrade::get_upg_cmd()
{
    // The command looks up settings and code tables through these two callbacks; without configs
    // each code lookup yields an empty string.
    const UpgradeCommand command(
        [this](const QString &key) { return upgrade_value(key); },
        [this](quint8 code, int table) { return configs ? configs->get_sn_pair_by_code(code, table) : QString(); });
    const UpgradeCommand::UnitCodes codes {tx1_code, tx2_code, rx_code, box_code};
    UpgradeCommand::Paths paths = command.paths(upg_dir, codes);
    // Has to come before build, which receives the package path in paths.
    paths.pkg = InstallationFolder::package_file(paths.pkg, upg_dir);

    LOG_ENTRY() << "box firm type = " << box_firm_type << "support rtx = " << int(sn_record.rtx_support)
                << Qt::endl << "logo path = " << paths.logo << Qt::endl << "tx path = " << paths.tx
                << Qt::endl << "rx path = " << paths.rx << Qt::endl << "box path = " << paths.box
                << Qt::endl << "tx rtx path = " << paths.tx_rtx << Qt::endl << "tx2 rtx path = " << paths.tx2_rtx
                << Qt::endl << "rx rtx path = " << paths.rx_rtx << Qt::endl << "rtx boot path = " << paths.rtx_boot
                << Qt::endl << "pkg path = " << paths.pkg << Qt::endl << "tx2 path = " << paths.tx2;

    // Stays empty except for kSpecialFirstStage, where build also receives the normal upgrade
    // folder and ver_map.
    std::optional<UpgradeCommand::FirstStage> first_stage;
    if (upg_process_type == kSpecialFirstStage) {
        LOG_ENTRY() << "特殊升级，打包版本需要有更改, 版本为：" << Qt::endl
                    << "tx1_ver    :" << ver_map.value("tx1_ver") << Qt::endl
                    << "tx2_ver    :" << ver_map.value("tx2_ver") << Qt::endl
                    << "rx_ver     :" << ver_map.value("rx_ver") << Qt::endl
                    << "rxrtx      :" << ver_map.value("rxrtx") << Qt::endl
                    << "tx1rtx     :" << ver_map.value("tx1rtx") << Qt::endl
                    << "tx2rtx     :" << ver_map.value("tx2rtx");
        first_stage = UpgradeCommand::FirstStage {upg_dir, normal_upg_dir, ver_map};
    }
    // box_firm_type serves as a configuration key here: the value stored under it goes to build,
    // not the name itself.
    const QStringList cmd = command.build(upgrade_value(box_firm_type), paths, codes, first_stage);
    LOG_ENTRY() << "now cmd = " << UpgradeCommand::text_of(cmd);
    return cmd;
}

QString DeviceUpgrade::package_folder() const
{
    // The package path ends in the package's name, without its version.
    const QString package = upgrade_value(QStringLiteral("PKG_PATH"));
    // The two parts are joined without a separator, so one of them must supply it: "/fw/" and
    // "out/box" give "/fw/out".
    return package.isEmpty() ? upg_dir : QFileInfo(upg_dir + package).absolutePath();
}

QString DeviceUpgrade::get_ini_box_ver()
{
    if (!upg_settings)
        return QString();
    // MAIN_VER "1.0" and BOX_VER "2.3" join to "1.02.3", which leaves as "1023".
    QString digits = upgrade_value(QStringLiteral("MAIN_VER")) + upgrade_value(QStringLiteral("BOX_VER"));
    return digits.remove(QLatin1Char('.'));
}

// The folder a packing command writes its package to: that of its package
// name, the path before the last version.
QString DeviceUpgrade::package_folder_of(const QStringList &cmd)
{
    // The package name is the last argument but one; a list too short to have one gives an empty
    // folder.
    return cmd.size() >= 2 ? QFileInfo(cmd.at(cmd.size() - 2)).absolutePath() : QString();
}

int DeviceUpgrade::run_pack_pkg(const QStringList &cmd)
{
    LOG_ENTRY().noquote() << UpgradeCommand::text_of(cmd);
    return packer.start_pack(cmd);
}
