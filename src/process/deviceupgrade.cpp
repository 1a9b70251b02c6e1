#include "deviceupgrade.h"

#include "communication.h"
#include "core/logentry.h"
#include "packagelock.h"
#include "protocol.h"
#include "unitchecks.h"
#include "upgradebounds.h"
#include "upgradecommand.h"
#include "utilities/configs.h"
#include "utilities/uart.h"
#include "utilities/utf8text.h"

#include <QFileInfo>
#include <QSettings>

namespace {

constexpr int kStoredBurnProgress = 500;

}

const QString DeviceUpgrade::kBurnProgressStatus = QStringLiteral("烧录进度");
const QString DeviceUpgrade::kUpgradingStatus = QStringLiteral("升级中");
const QString DeviceUpgrade::kUpgradeFailedStatus = QStringLiteral("升级失败");

bool DeviceUpgrade::is_failure_status(const QString &status)
{
    return status == kUpgradeFailedStatus;
}

DeviceUpgrade::DeviceUpgrade(const QString &com_info, const QString &upg_ini_path, int process_type,
                             QObject *parent)
    : QObject(parent), box_firm_type(UnitChecks::kFirmTypeOld), upg_process_type(process_type)
{
    if (com_info.isEmpty()) {
        LOG_ENTRY() << " error comf port info is null or empty";
        return;
    }
    const QStringList fields = com_info.split(QStringLiteral(" : "));
    link = std::make_unique<Communication>(std::make_unique<Uart>(fields.at(0)));
    box_version_text = fields.value(1);

    upg_dir = QFileInfo(upg_ini_path).absolutePath();
    LOG_ENTRY() << "path = " << upg_dir;
    if (!upg_ini_path.isEmpty())
        open_upgrade_settings(upg_ini_path);
    configs = Configs::get_instance();
}

DeviceUpgrade::~DeviceUpgrade()
{
    delete upg_settings;
}

void DeviceUpgrade::delay_msec(int msec)
{
    if (link)
        link->pause(msec);
    else
        Communication::delay_msec(msec);
}

void DeviceUpgrade::stop()
{
    if (link)
        link->stop();
}

bool DeviceUpgrade::is_stopped() const
{
    return link && link->is_stopped();
}

bool DeviceUpgrade::has_link() const
{
    return link != nullptr;
}

PortRefusal DeviceUpgrade::port_refusal() const
{
    return link ? link->port()->open_refusal() : PortRefusal();
}

QString DeviceUpgrade::port_error_text() const
{
    return link ? link->port()->last_error_text() : QString();
}

bool DeviceUpgrade::port_refused() const
{
    const PortRefusal refusal = port_refusal();
    if (refusal.is_refused())
        LOG_ENTRY() << "nothing sent:" << refusal.text();
    return refusal.is_refused();
}

void DeviceUpgrade::open_upgrade_settings(const QString &path)
{
    delete upg_settings;
    upg_settings = new QSettings(path, QSettings::IniFormat);
    Utf8Text::use_for(*upg_settings);
}

QString DeviceUpgrade::upgrade_value(const QString &key) const
{
    if (!upg_settings)
        return QString();
    return upg_settings->value(QStringLiteral("upgrade/") + key).toString();
}

LinkReply DeviceUpgrade::ask_afresh(quint8 cmd, int timeout_msec)
{
    link->read_data(true);
    TimeOut deadline;
    deadline.set_time_out_msec(timeout_msec);
    return link->ask(cmd, QByteArray(), deadline);
}

DeviceUpgrade::PortOpening DeviceUpgrade::attempt_open_comport()
{
    if (!link) {
        LOG_ENTRY() << "comunication is not init";
        return PortOpening::kNoPort;
    }
    return link->open_port() ? PortOpening::kOpened : PortOpening::kFailed;
}

DeviceUpgrade::PortOpening DeviceUpgrade::reopen_comport_after(int msec)
{
    if (!link) {
        LOG_ENTRY() << "comunication is not init";
        return PortOpening::kNoPort;
    }
    link->close_port();
    delay_msec(msec);
    return attempt_open_comport();
}

int DeviceUpgrade::set_upg_process_type(int type, const QString &upg_ini, const QString &special_ini)
{
    upg_process_type = type;
    // A first stage packs the special configuration and takes unversioned
    // units from the normal folder; the other types need the normal one only.
    if (upg_ini.isEmpty() || (type == kSpecialFirstStage && special_ini.isEmpty()))
        return 1;
    normal_upg_dir = QFileInfo(upg_ini).absolutePath();
    LOG_ENTRY() << "set upg process type = " << type;

    QString file;
    switch (type) {
    case kSpecialSecondStage:
        file = upg_ini;
        progress_offset = 100;
        progress_scale = 0.4f;
        break;
    case kNormalUpgrade:
        file = upg_ini;
        progress_offset = 0;
        progress_scale = 0.5f;
        break;
    case kSpecialFirstStage:
        file = special_ini;
        progress_offset = 0;
        progress_scale = 0.1f;
        break;
    default:
        return 2;
    }
    upg_dir = QFileInfo(file).absolutePath();
    LOG_ENTRY() << "path = " << upg_dir;
    open_upgrade_settings(file);
    return 0;
}

// ---- One run ----------------------------------------------------------------

int DeviceUpgrade::start_device_upgrade()
{
    package_problem.clear();
    if (!upg_settings) {
        LOG_ENTRY() << "upgrade file open error!";
        return kConfigurationUnreadable;
    }
    if (!has_link() || port_refused())
        return kNoPort;
    if (!wait_until_box_answers()) {
        LOG_ENTRY() << "box comport open but mcu not ready, on real normal";
        return kBoxTimedOut;
    }

    LOG_ENTRY() << "是否支持获取SN码：" << (is_sn_query_supported(box_version_text) ? "true" : "false");
    get_and_check_sn_code();
    const QStringList cmd = get_upg_cmd();
    LOG_ENTRY() << "upgrade cmd = " << UpgradeCommand::text_of(cmd);
    const int packed = pack_for_the_box(cmd);
    if (packed != kSucceeded)
        return packed;

    const int result = deliver_package();
    link->close_port();
    return result;
}

// Other runs may pack into the same folder at the same time (a station
// upgrades several boxes at once, and a box with other unit codes gets
// another package under the same name): this run packs and reads its
// package while it holds the folder's lock, and sends what it read.
// Another run packs into the same folder for a fraction of a second; one
// that holds it far longer has hung.
int DeviceUpgrade::pack_for_the_box(const QStringList &cmd)
{
    PackageLock lock(package_folder_of(cmd));
    if (!lock.take(UpgradeBounds::current().package_lock_msec)) {
        package_problem = lock.failure_text();
        return kPackageNotBuilt;
    }
    const int packed = run_pack_pkg(cmd);
    package_problem = packer.problem_text();
    if (packed == UpgradePackagePacker::kPackItemMissing)
        return kImageMissing;
    if (packed == UpgradePackagePacker::kPackImageRefused)
        return kFileRefused;
    if (packed != UpgradePackagePacker::kPackOk)
        return kPackageNotBuilt;
    emit package_packed(packer.get_pkg_path());
    if (!init_upg_file_frame_list(packer.get_pkg_path()))
        return kFileRefused;
    LOG_ENTRY() << "return packe ret = " << packed << Qt::endl << "pkg_info ini:" << Qt::endl
                << "pkg num  =" << packer.versions.item_count << Qt::endl << "tx1 ver  =" << packer.versions.tx1
                << Qt::endl << "tx2 ver  =" << packer.versions.tx2 << Qt::endl << "rx  ver  =" << packer.versions.rx
                << Qt::endl << "box ver  =" << packer.versions.box << Qt::endl << "rtx ver  =" << packer.versions.rtx;
    return kSucceeded;
}

// The box's port may be open before the box itself can answer; a port
// that closed will not answer at all.
bool DeviceUpgrade::wait_until_box_answers()
{
    QByteArray version = link->run_get_version();
    TimeOut ready;
    ready.set_time_out_msec(Protocol::kReadinessTimeoutMsec);
    while (!ready.is_time_out() && version.isEmpty() && link->is_port_open())
        version = link->run_get_version();
    return !version.isEmpty();
}

// A box that already holds this very package burns it from its own store;
// any other box is sent the package.
int DeviceUpgrade::deliver_package()
{
    if (is_need_to_send_package(packer.versions))
        return send_data_to_box(packer.get_pkg_path());
    return start_stored_package_burn();
}

int DeviceUpgrade::start_stored_package_burn()
{
    if (!has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return kNoPort;
    }
    if (!ask_afresh(Protocol::kCmdBurnStored, Protocol::kBurnStoredTimeoutMsec).ok())
        return kStoredPackageNotBurnt;
    emit burn_progress(kBurnProgressStatus, kStoredBurnProgress);
    return kSucceeded;
}
