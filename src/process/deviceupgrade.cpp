#include "deviceupgrade.h"

#include "communication.h"
#include "logentry.h"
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
#include <QTimer>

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
    uart = new Uart(fields.at(0));
    communication = new Communication(uart);
    box_version_text = fields.value(1);

    upg_dir = QFileInfo(upg_ini_path).absolutePath();
    LOG_ENTRY() << "path = " << upg_dir;
    if (!upg_ini_path.isEmpty())
        open_upgrade_settings(upg_ini_path);
    configs = Configs::get_instance();

    read_timer = new QTimer(this);
    connect(read_timer, &QTimer::timeout, this, &DeviceUpgrade::do_data_read);
}

DeviceUpgrade::~DeviceUpgrade()
{
    if (read_timer)
        read_timer->stop();
    delete read_timer;
    delete communication;
    delete upg_settings;
    delete uart;
}

void DeviceUpgrade::delay_msec(int msec)
{
    Communication::delay_msec(msec);
}

bool DeviceUpgrade::has_link() const
{
    return uart && communication;
}

PortRefusal DeviceUpgrade::port_refusal() const
{
    return uart ? uart->open_refusal() : PortRefusal();
}

QString DeviceUpgrade::port_error_text() const
{
    return uart ? uart->last_error_text() : QString();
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

void DeviceUpgrade::send_frame(quint8 cmd, const QByteArray &payload)
{
    UartFrame frame;
    frame.cmd = cmd;
    frame.len = payload.size() == Protocol::kLongFramePayloadSent ? Protocol::kLongFrameMarker
                                                                   : quint8(payload.size());
    frame.payload = payload;
    communication->send_data(&frame);
}

// Decodes every complete frame waiting; true as soon as one carries `cmd`.
// Frames of other commands are consumed and ignored.
bool DeviceUpgrade::take_frame(quint8 cmd)
{
    while (true) {
        if (communication->read_data(false)) {
            if (communication->get_frame().cmd == cmd)
                return true;
        } else if (uart->get_rx_size() == 0) {
            return false;
        }
    }
}

// Looks for a `cmd` reply until the deadline, sleeping at most `step_msec`
// between looks and waking as soon as bytes arrive.
bool DeviceUpgrade::wait_for_frame(quint8 cmd, int step_msec, const TimeOut &deadline)
{
    while (true) {
        if (take_frame(cmd))
            return true;
        if (deadline.is_time_out())
            return false;
        communication->wait_for_bytes(step_msec);
    }
}

// Asks the box with a frame of no payload, after dropping whatever it sent
// before, and waits for its answer to the same command.
bool DeviceUpgrade::ask_box(quint8 cmd, int timeout_msec, int step_msec)
{
    communication->read_data(true);
    send_frame(cmd, QByteArray());
    TimeOut deadline;
    deadline.set_time_out_msec(timeout_msec);
    return wait_for_frame(cmd, step_msec, deadline);
}

int DeviceUpgrade::attempt_open_comport()
{
    if (!communication) {
        LOG_ENTRY() << "comunication is not init";
        return 2;
    }
    return communication->com_uart_open();
}

int DeviceUpgrade::reopen_comport_after(int msec)
{
    if (!communication) {
        LOG_ENTRY() << "comunication is not init";
        return 2;
    }
    communication->com_uart_close();
    delay_msec(msec);
    return communication->com_uart_open();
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

    // Other runs may pack into the same folder at the same time (a station
    // upgrades several boxes at once, and a box with other unit codes gets
    // another package under the same name): this run packs and reads its
    // package while it holds the folder's lock, and sends what it read.
    // Another run packs into the same folder for a fraction of a second; one
    // that holds it far longer has hung.
    PackageLock lock(package_folder_of(cmd));
    if (!lock.take(UpgradeBounds::current().package_lock_msec)) {
        package_problem = lock.failure_text();
        return kPackageNotBuilt;
    }
    const int packed = run_pack_pkg(cmd);
    package_problem = packer.problem_text();
    if (packed == Upgrade_package_packer::kPackItemMissing)
        return kImageMissing;
    if (packed == Upgrade_package_packer::kPackImageRefused)
        return kFileRefused;
    if (packed != Upgrade_package_packer::kPackOk)
        return kPackageNotBuilt;
    if (!init_upg_file_fram_list(packer.get_pkg_path()))
        return kFileRefused;
    lock.release();
    LOG_ENTRY() << "return packe ret = " << packed << Qt::endl << "pkg_info ini:" << Qt::endl
                << "pkg num  =" << packer.pkg_item_cnt << Qt::endl << "tx1 ver  =" << packer.pkg_tx1_ver
                << Qt::endl << "tx2 ver  =" << packer.pkg_tx2_ver << Qt::endl << "rx  ver  =" << packer.pkg_rx_ver
                << Qt::endl << "box ver  =" << packer.pkg_box_ver << Qt::endl << "rtx ver  =" << packer.pkg_rtx_ver;

    const int result = deliver_package();
    communication->com_uart_close();
    return result;
}

// The box's port may be open before the box itself can answer.
bool DeviceUpgrade::wait_until_box_answers()
{
    QByteArray version = communication->run_get_version();
    TimeOut ready;
    ready.set_time_out_msec(Protocol::kReadinessTimeoutMsec);
    while (!ready.is_time_out() && version.isEmpty())
        version = communication->run_get_version();
    return !ready.is_time_out();
}

// A box that already holds this very package burns it from its own store;
// any other box is sent the package.
int DeviceUpgrade::deliver_package()
{
    if (is_need_to_send_package(packer.pkg_item_cnt, packer.pkg_tx1_ver, packer.pkg_tx2_ver, packer.pkg_rx_ver,
                                packer.pkg_box_ver, packer.pkg_rtx_ver))
        return send_data_to_box(packer.get_pkg_path());
    return start_stored_package_burn();
}

int DeviceUpgrade::start_stored_package_burn()
{
    if (!has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return kNoPort;
    }
    if (!ask_box(Protocol::kCmdBurnStored, Protocol::kBurnStoredTimeoutMsec, Protocol::kBurnStoredPollStepMsec))
        return kStoredPackageNotBurnt;
    emit burn_progress(kBurnProgressStatus, kStoredBurnProgress);
    return kSucceeded;
}
