#include "deviceupgrade.h"

#include "utilities/logentry.h"
#include "process/devicerecords.h"
#include "process/upgradecommand.h"
#include "utilities/timeout.h"
#include "utilities/uart.h"

QString DeviceUpgrade::log_name_of(BurnStage stage)
{
    switch (stage) {
    case BurnStage::kUpgrading:
        return QStringLiteral("升级中");
    case BurnStage::kUpgradeFailed:
        return QStringLiteral("升级失败");
    case BurnStage::kTransferring:
        break;
    }
    return QStringLiteral("烧录进度");
}

DeviceUpgrade::DeviceUpgrade(const QString &com_info, const QString &upg_ini_path, ProcessType process_type,
                             QObject *parent)
    : QObject(parent), run(com_info, upg_ini_path, process_type)
{
    qRegisterMetaType<BurnStage>();
    run.set_progress_handler([this](BurnStage stage, int value) { emit burn_progress(stage, value); });
}

DeviceUpgrade::~DeviceUpgrade() = default;

void DeviceUpgrade::delay_msec(int msec)
{
    run.pause(msec);
}

void DeviceUpgrade::stop()
{
    if (run.has_link())
        run.link()->stop();
}

bool DeviceUpgrade::is_stopped() const
{
    return run.has_link() && run.link()->is_stopped();
}

PortRefusal DeviceUpgrade::port_refusal() const
{
    return run.port_refusal();
}

QString DeviceUpgrade::port_error_text() const
{
    return run.port_error_text();
}

DeviceUpgrade::PortOpening DeviceUpgrade::attempt_open_comport()
{
    if (!run.has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return PortOpening::kNoPort;
    }
    return run.link()->open_port() ? PortOpening::kOpened : PortOpening::kFailed;
}

DeviceUpgrade::PortOpening DeviceUpgrade::reopen_comport_after(int msec)
{
    if (!run.has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return PortOpening::kNoPort;
    }
    run.link()->close_port();
    delay_msec(msec);
    return attempt_open_comport();
}

ProcessTypeSetting DeviceUpgrade::set_upg_process_type(ProcessType type, const QString &upg_ini,
                                                       const QString &special_ini)
{
    return run.set_process_type(type, upg_ini, special_ini);
}

// ---- The phases -------------------------------------------------------------

QStringList DeviceUpgrade::get_upg_cmd()
{
    return packing.get_upg_cmd(verification.units());
}

QString DeviceUpgrade::get_ini_box_ver()
{
    return packing.get_ini_box_ver();
}

int DeviceUpgrade::run_pack_pkg(const QStringList &cmd)
{
    return packing.run_pack_pkg(cmd);
}

bool DeviceUpgrade::init_upg_file_frame_list(const QString &path)
{
    return transfer.init_upg_file_frame_list(path);
}

DeviceUpgrade::Result DeviceUpgrade::send_data_to_box(const QString &path)
{
    return transfer.send_data_to_box(path);
}

DeviceUpgrade::Result DeviceUpgrade::start_stored_package_burn()
{
    return transfer.start_stored_package_burn();
}

int DeviceUpgrade::get_box_status_now(int timeout_ms)
{
    return supervision.get_box_status_now(timeout_ms);
}

Protocol::StatusClass DeviceUpgrade::classify_box_status(int code)
{
    return BoxSupervision::classify_box_status(code);
}

DeviceUpgrade::FollowResult DeviceUpgrade::refresh_box_upgrade_status(int max_msec)
{
    return supervision.refresh_box_upgrade_status(max_msec);
}

StatusSupport DeviceUpgrade::check_status_support()
{
    return supervision.check_status_support();
}

bool DeviceUpgrade::get_and_check_sn_code()
{
    return verification.get_and_check_sn_code();
}

bool DeviceUpgrade::is_need_to_send_package(const PackageVersions &built)
{
    return verification.is_need_to_send_package(built);
}

UnitChecks::CheckResult DeviceUpgrade::check_upg_succeed_by_sn()
{
    return verification.check_upg_succeed_by_sn(packing.packed_versions());
}

// ---- One run ----------------------------------------------------------------

DeviceUpgrade::Result DeviceUpgrade::start_device_upgrade()
{
    packing.forget_problem();
    transfer.forget_link_error();
    unanswered_question.clear();
    if (!run.has_configuration()) {
        LOG_ENTRY() << "upgrade file open error!";
        return Result::kConfigurationUnreadable;
    }
    if (!run.has_link() || run.port_refused())
        return Result::kNoPort;
    const QByteArray identity = wait_until_box_answers();
    if (identity.isEmpty()) {
        LOG_ENTRY() << "box comport open but mcu not ready, on real normal";
        return Result::kBoxTimedOut;
    }
    // Only identity questions went out so far: a box another run already
    // drives (through another name of its port) is left to it from here on.
    if (!hold_the_box(identity)) {
        run.link()->close_port();
        return Result::kNoPort;
    }

    const bool codes_expected = is_sn_query_supported(run.box_version_text());
    LOG_ENTRY() << "是否支持获取SN码：" << (codes_expected ? "true" : "false");
    // Without its unit codes the package would be made for no box at all:
    // a box that should tell them and does not is named as the slow one.
    if (!get_and_check_sn_code() && codes_expected) {
        unanswered_question = QStringLiteral("the box did not answer the question for its unit codes within %1 s; "
                                             "nothing was sent")
                                  .arg(Protocol::kSnCodeQueryTimeoutMsec / 1000);
        return Result::kBoxTimedOut;
    }
    const QStringList cmd = get_upg_cmd();
    LOG_ENTRY() << "upgrade cmd = " << UpgradeCommand::text_of(cmd);
    const Result packed = pack_for_the_box(cmd);
    if (packed != Result::kSucceeded)
        return packed;

    const Result result = deliver_package();
    run.link()->close_port();
    return result;
}

// The package is read for the box while the folder's lock is still held.
DeviceUpgrade::Result DeviceUpgrade::pack_for_the_box(const QStringList &cmd)
{
    return packing.pack_for_the_box(cmd, [this](const QString &path) {
        emit package_packed(path);
        return transfer.init_upg_file_frame_list(path);
    });
}

// The box's port may be open before the box itself can answer; a port
// that closed will not answer at all. The version reply; empty without one.
QByteArray DeviceUpgrade::wait_until_box_answers()
{
    Communication *link = run.link();
    QByteArray version = link->run_get_version();
    TimeOut ready;
    ready.set_time_out_msec(run.timings().readiness_msec);
    while (!ready.is_time_out() && version.isEmpty() && link->is_port_open())
        version = link->run_get_version();
    return version;
}

// A box is known by its model and serial number; one that reports no serial
// number cannot be told from another and is held by its port alone.
bool DeviceUpgrade::hold_the_box(const QByteArray &version_reply)
{
    const DeviceInfo info = record_from_bytes<DeviceInfo>(version_reply);
    const QString serial = serial_of(info);
    if (serial.isEmpty())
        return true;
    return run.link()->port()->hold_box(model_of(info) + QLatin1Char('/') + serial);
}

// A box that already holds this very package burns it from its own store;
// any other box is sent the package.
DeviceUpgrade::Result DeviceUpgrade::deliver_package()
{
    if (is_need_to_send_package(packing.packed_versions()))
        return send_data_to_box(packing.package_path());
    return start_stored_package_burn();
}
