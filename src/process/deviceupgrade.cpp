#include "deviceupgrade.h"

#include "communication.h"
#include "logentry.h"
#include "packagelock.h"
#include "protocol.h"
#include "transferfile.h"
#include "unitchecks.h"
#include "unitversions.h"
#include "upgradecommand.h"
#include "utilities/configs.h"
#include "utilities/installationfolder.h"
#include "utilities/uart.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <cstring>

namespace {

// Transfer: the two header replies, then one acknowledgement per packet.
constexpr int kHeaderReplyTimeoutMsec = 2000;
constexpr int kHeaderPollStepMsec = 5;
constexpr int kHeaderResendPolls = 80;
constexpr int kPacketAckTimeoutMsec = 4000;
constexpr int kPacketAckPollStepMsec = 20;
constexpr char kPaddingByte = char(0xFF);

// Supervision of the box's own upgrade.
constexpr int kStatusNowRequestEveryMsec = 300;
constexpr int kFollowTimeoutMsec = 480000;
constexpr int kFollowRequestEveryMsec = 500;
constexpr int kStatusSupportTimeoutMsec = 1000;
constexpr int kStatusSupportRequestEveryMsec = 50;
constexpr int kUpgradingProgressBase = 500;
constexpr int kUpgradingProgressPerPercent = 5;

// Orchestration and verification.
constexpr int kReadinessTimeoutMsec = 60000;
constexpr int kStoredPackageQueryTimeoutMsec = 10000;
constexpr int kStoredPackagePollStepMsec = 50;
constexpr int kBurnStoredTimeoutMsec = 5000;
constexpr int kBurnStoredPollStepMsec = 50;
constexpr int kStoredBurnProgress = 500;
constexpr int kSuccessCheckTimeoutMsec = 30000;
constexpr int kSuccessCheckRetryPauseMsec = 1000;
constexpr int kSnQuerySinceVersion = 1065;
// Another run packs into the same folder for a fraction of a second; one
// that holds it far longer has hung.
constexpr int kPackageLockWaitMsec = 60000;

// Transfer progress fills at most this much of the 0..1000 scale.
constexpr double kProgressScaleSpan = 1000.0;

int last_status_seen = 0;

// The 0xA2 length byte must hold the name and must not read as the marker of
// a long frame, or the box would take the frame for a packet.
bool name_fits_length_byte(int name_bytes)
{
    return name_bytes <= Protocol::kMaxFileNameBytes
        && name_bytes + Protocol::kNameSizeFrameOverhead != Protocol::kLongFrameMarker;
}

// Milliseconds left of a pacing interval that started `elapsed` ago.
int msec_left(const QElapsedTimer &since, int interval)
{
    return int(qMax<qint64>(0, interval - since.elapsed()));
}

// Byte `index` of a reply as a signed number; bytes the reply lacks read as 0.
int signed_byte(const QByteArray &payload, int index)
{
    return index < payload.size() ? int(qint8(payload.at(index))) : 0;
}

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
        open_upgrade_settings(upg_ini_path, false);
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

void DeviceUpgrade::open_upgrade_settings(const QString &path, bool utf8)
{
    delete upg_settings;
    upg_settings = new QSettings(path, QSettings::IniFormat);
    if (utf8)
        upg_settings->setIniCodec("UTF-8");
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

void DeviceUpgrade::send_status_request()
{
    send_frame(Protocol::kCmdStatus, QByteArray(1, char(Protocol::kStatusRequestPayload)));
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

void DeviceUpgrade::do_data_read()
{
    LOG_ENTRY() << "run ing";
    if (!communication || !communication->read_data(false))
        return;
    switch (upg_state) {
    case 1:
        send_chip_type();
        break;
    case 0:
    case 2:
    case 3:
    case 4:
        break;
    default:
        upg_state = 0;
        break;
    }
}

// ---- The packing command --------------------------------------------------

QString DeviceUpgrade::get_upg_cmd()
{
    const UpgradeCommand command(
        [this](const QString &key) { return upgrade_value(key); },
        [this](quint8 code, int table) { return configs ? configs->get_sn_pair_by_code(code, table) : QString(); });
    const UpgradeCommand::UnitCodes codes {tx1_code, tx2_code, rx_code, box_code};
    UpgradeCommand::Paths paths = command.paths(upg_dir, codes);
    paths.pkg = InstallationFolder::package_file(paths.pkg, upg_dir);

    LOG_ENTRY() << "box firm type = " << box_firm_type << "support rtx = " << int(sn_record.rtx_support)
                << Qt::endl << "logo path = " << paths.logo << Qt::endl << "tx path = " << paths.tx
                << Qt::endl << "rx path = " << paths.rx << Qt::endl << "box path = " << paths.box
                << Qt::endl << "tx rtx path = " << paths.tx_rtx << Qt::endl << "tx2 rtx path = " << paths.tx2_rtx
                << Qt::endl << "rx rtx path = " << paths.rx_rtx << Qt::endl << "rtx boot path = " << paths.rtx_boot
                << Qt::endl << "pkg path = " << paths.pkg << Qt::endl << "tx2 path = " << paths.tx2;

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
    const QString cmd = command.build(upgrade_value(box_firm_type), paths, codes, first_stage);
    LOG_ENTRY() << "now cmd = " << cmd;
    return cmd;
}

QString DeviceUpgrade::package_folder() const
{
    // The package path ends in the package's name, without its version.
    const QString package = upgrade_value(QStringLiteral("PKG_PATH"));
    return package.isEmpty() ? upg_dir : QFileInfo(upg_dir + package).absolutePath();
}

QString DeviceUpgrade::get_ini_box_ver()
{
    if (!upg_settings)
        return QString();
    QString digits = upgrade_value(QStringLiteral("MAIN_VER")) + upgrade_value(QStringLiteral("BOX_VER"));
    return digits.remove(QLatin1Char('.'));
}

// ---- The transfer -----------------------------------------------------------

// The folder a packing command writes its package to: that of its package
// name, the path before the last version.
QString DeviceUpgrade::package_folder_of(const QString &cmd)
{
    const QStringList args = cmd.split(QLatin1Char(' '));
    return args.size() >= 2 ? QFileInfo(args.at(args.size() - 2)).absolutePath() : QString();
}

int DeviceUpgrade::run_pack_pkg(const QString &cmd)
{
    const QStringList args = cmd.split(QLatin1Char(' '));
    LOG_ENTRY() << args;
    return packer.start_pack(args);
}

// Cuts the file into the pieces the packets carry, reading it once. A file
// that cannot be sent whole (missing, unreadable, empty, or too large for
// the 0xA2 frame) is refused before any of it is read.
bool DeviceUpgrade::init_upg_file_fram_list(const QString &path)
{
    if (path.isEmpty()) {
        LOG_ENTRY() << "filename error " << path;
        return false;
    }
    frame_list.clear();
    upg_total_size = 0;
    prepared_path.clear();
    pieces_path.clear();
    const TransferFile checked(path);
    if (!checked.is_fine()) {
        LOG_ENTRY() << "file refused before sending:" << checked.problem_text();
        return false;
    }
    // Looked at again once open: the file may have changed since.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > Protocol::kMaxFileSize) {
        LOG_ENTRY() << "file refused before sending:" << path << file.size() << "bytes" << file.errorString();
        return false;
    }
    upg_total_size = int(file.size());
    // Each piece is allocated at its own size: QIODevice::read(qint64) would
    // reserve room to grow, and hold the file twice over.
    for (qint64 left = upg_total_size; left > 0;) {
        QByteArray piece(int(qMin<qint64>(left, Protocol::kPacketDataSize)), Qt::Uninitialized);
        const qint64 got = file.read(piece.data(), piece.size());
        if (got <= 0)
            break;
        piece.truncate(int(got));
        frame_list.append(piece);
        left -= got;
    }
    prepared_path = path;
    pieces_path = path;
    return true;
}

void DeviceUpgrade::send_chip_type()
{
    if (!has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return;
    }
    send_frame(Protocol::kCmdChipType, QByteArray(1, char(Protocol::kChipType)));
    upg_state = 2;
}

void DeviceUpgrade::send_upg_name_size(const QString &path)
{
    if (!has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return;
    }
    // The size of the pieces that go out, when they were cut from this file:
    // the file itself may have been replaced since.
    const qint64 size = pieces_path == path ? upg_total_size : QFileInfo(path).size();
    LOG_ENTRY() << "file szie =" << size;
    if (size > Protocol::kMaxFileSize) {
        // Three bytes would announce the size wrapped, and the box would
        // take the file as complete long before its end.
        LOG_ENTRY() << "file too large for the box:" << size << "bytes, at most" << Protocol::kMaxFileSize;
        return;
    }
    upg_total_size = int(size);

    const QByteArray name = QFileInfo(path).fileName().toUtf8();
    if (!name_fits_length_byte(name.size())) {
        LOG_ENTRY() << "file name does not fit the name and size frame, UTF-8 bytes =" << name.size();
        return;
    }
    QByteArray payload;
    payload.append(char(Protocol::kChipType));
    payload.append(name);
    payload.append('\0');
    payload.append('\0');
    payload.append(char((size >> 16) & 0xFF));
    payload.append(char((size >> 8) & 0xFF));
    payload.append(char(size & 0xFF));
    send_frame(Protocol::kCmdFileNameSize, payload);
    upg_state = 3;
    LOG_ENTRY() << "send size data = " << payload.toHex();
}

void DeviceUpgrade::log_header_failure(const char *what)
{
    const UartFrame frame = communication->get_frame();
    LOG_ENTRY() << what << frame.payload.toHex() << " len=" << frame.len << " cmd = " << frame.cmd << " fifo= "
                << communication->get_raw_rx_data().toHex();
}

// Polls for a header reply, sending the request again every so many polls;
// the count runs on across both header phases.
bool DeviceUpgrade::wait_for_header_reply(quint8 cmd, int &polls, const std::function<void()> &send_request)
{
    while (true) {
        if (polls >= kHeaderResendPolls) {
            send_request();
            polls = 0;
        }
        ++polls;
        communication->wait_for_bytes(kHeaderPollStepMsec);
        if (take_frame(cmd))
            return true;
        if (upg_timeout.is_time_out())
            return false;
    }
}

int DeviceUpgrade::transfer_progress(qint64 sent, qint64 total, int *unmapped) const
{
    const double share = total > 0 ? double(sent) / double(total) : 1.0;
    const int value = int(share * kProgressScaleSpan * double(progress_scale));
    if (unmapped)
        *unmapped = value;
    return int(float(value) + progress_offset);
}

int DeviceUpgrade::send_data_to_box(const QString &path)
{
    if (path.isEmpty())
        return kFileRefused;
    if (!has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return kNoPort;
    }
    if (port_refused())
        return kNoPort;
    const int name_bytes = QFileInfo(path).fileName().toUtf8().size();
    if (!name_fits_length_byte(name_bytes)) {
        LOG_ENTRY() << "file name does not fit the name and size frame, UTF-8 bytes =" << name_bytes;
        return kFileRefused;
    }
    if (!take_prepared_pieces(path))
        return kFileRefused;

    upg_timeout.set_time_out_msec(kHeaderReplyTimeoutMsec);
    communication->read_data(true);
    send_chip_type();
    int polls = 0;
    if (!wait_for_header_reply(Protocol::kCmdChipType, polls, [this] { send_chip_type(); })) {
        log_header_failure("get send chip error!");
        return kChipTypeRefused;
    }
    LOG_ENTRY() << "get send chip ok cmd = " << communication->get_frame().cmd;

    upg_timeout.set_time_out_msec(kHeaderReplyTimeoutMsec);
    send_upg_name_size(path);
    if (!wait_for_header_reply(Protocol::kCmdFileNameSize, polls, [this, &path] { send_upg_name_size(path); })) {
        log_header_failure("send file name size error!");
        return kFileNameSizeRefused;
    }
    LOG_ENTRY() << "send file name size ok cmd = " << communication->get_frame().cmd;
    return send_packets();
}

// The pieces the caller prepared for this very path are sent as they are,
// so the file is read once; otherwise it is cut now.
bool DeviceUpgrade::take_prepared_pieces(const QString &path)
{
    const bool prepared = !prepared_path.isEmpty() && prepared_path == path;
    prepared_path.clear();
    return prepared || init_upg_file_fram_list(path);
}

// Streams frame_list as numbered, acknowledged packets. One resend is allowed
// at a time; it is earned back by the acknowledgements that follow.
int DeviceUpgrade::send_packets()
{
    upg_timeout.set_time_out_msec(kPacketAckTimeoutMsec);
    int send_cnt = 1;
    qint64 sent_size = 0;
    int ack_cnt = 0;
    int resend_allowance = 1;

    while (sent_size < upg_total_size) {
        if (send_cnt > frame_list.size()) {
            LOG_ENTRY() << "file shorter than its size, no piece" << send_cnt << "send size=" << sent_size
                        << " upg_total_size=" << upg_total_size;
            return kFileRefused;
        }
        QByteArray piece = frame_list.at(send_cnt - 1);
        const int piece_size = piece.size();
        sent_size += piece_size;
        if (piece_size < Protocol::kPacketDataSize) {
            LOG_ENTRY() << "not enough 1024 size = " << piece_size;
            piece.append(QByteArray(Protocol::kPacketDataSize - piece_size, kPaddingByte));
        }

        int progress = 0;
        const int value = transfer_progress(sent_size, upg_total_size, &progress);
        emit burn_progress(kBurnProgressStatus, value);
        LOG_CONSOLE() << "progress = " << progress + progress_offset;

        QByteArray payload;
        payload.reserve(Protocol::kLongFramePayloadSent);
        payload.append(char(Protocol::kChipType));
        payload.append(char(send_cnt & 0xFF));
        payload.append(piece);
        send_frame(Protocol::kCmdDataPacket, payload);

        if (wait_for_frame(Protocol::kCmdDataPacket, kPacketAckPollStepMsec, upg_timeout)) {
            ++ack_cnt;
            ++send_cnt;
            if (ack_cnt > 2)
                resend_allowance = 1;
            upg_timeout.set_time_out_msec(kPacketAckTimeoutMsec);
            LOG_CONSOLE() << "send a pack, send packet count=" << send_cnt << "progres = " << progress << "%";
            continue;
        }

        if (resend_allowance == 0) {
            LOG_ENTRY() << "send faild! send size=" << sent_size << " upg_total_size=" << upg_total_size
                        << "progress = " << progress << "/1000";
            return kBoxTimedOut;
        }
        --resend_allowance;
        LOG_ENTRY() << "resend send cnt=" << send_cnt + 1 << " send size = " << sent_size;
        if (send_cnt == 1) {
            sent_size -= piece_size;
        } else {
            // The box may have missed the packet before too: send it again first.
            sent_size -= piece_size + Protocol::kPacketDataSize;
            --send_cnt;
        }
        ack_cnt = 1;
        upg_timeout.set_time_out_msec(kPacketAckTimeoutMsec);
        LOG_CONSOLE() << "send a pack, send packet count=" << send_cnt << "progres = " << progress << "%";
    }

    if (sent_size - upg_total_size <= upg_total_size) {
        LOG_ENTRY() << "send size=" << sent_size << " upg_total_size=" << upg_total_size;
        LOG_ENTRY() << "finish send";
        return kSucceeded;
    }
    // The pieces hold far more than the file's size: the file shrank after it
    // was cut, and sending it again would only repeat the same overrun.
    LOG_ENTRY() << "leek! send over size=" << sent_size << " upg_total_size=" << upg_total_size;
    return kFileRefused;
}

// ---- Supervision of the box -------------------------------------------------

int DeviceUpgrade::classify_box_status(int code)
{
    switch (code) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 12:
    case 13:
    case 14:
    case 19:
        return int(Protocol::StatusClass::kUpgrading);
    case 7:
    case 8:
    case 9:
    case 10:
    case 15:
    case 16:
    case 17:
    case 20:
        return int(Protocol::StatusClass::kFailed);
    default:
        // 0, 1, 2, 11, 18, and codes no box should send: keep watching.
        return int(Protocol::StatusClass::kWaiting);
    }
}

int DeviceUpgrade::last_box_status()
{
    return last_status_seen;
}

// The first call sends the request; each call then returns with the next
// status reply, or false once the deadline passed. While no reply comes the
// request goes out again when it is due, and a reply is looked at as soon as
// it arrives.
bool DeviceUpgrade::next_status_reply(StatusPolling &polling)
{
    bool look = polling.look_again_at_once;
    polling.look_again_at_once = false;
    if (!polling.asked) {
        communication->read_data(true);
        send_status_request();
        polling.since_request.start();
        polling.asked = true;
        look = true;
    }
    while (true) {
        if (look) {
            if (polling.deadline.is_time_out())
                return false;
            if (take_frame(Protocol::kCmdStatus))
                return true;
        }
        look = true;
        if (polling.since_request.elapsed() >= polling.ask_every_msec) {
            if (polling.reset_before_asking)
                communication->read_data(true);
            send_status_request();
            polling.since_request.restart();
        }
        communication->wait_for_bytes(msec_left(polling.since_request, polling.ask_every_msec));
    }
}

int DeviceUpgrade::get_box_status_now(int timeout_ms)
{
    if (!has_link())
        return Protocol::BoxStatus::kNoAnswer;
    TimeOut deadline;
    deadline.set_time_out_msec(timeout_ms);
    StatusPolling polling {deadline, kStatusNowRequestEveryMsec, true};
    if (!next_status_reply(polling))
        return Protocol::BoxStatus::kNoAnswer;
    const QByteArray payload = communication->get_frame().payload;
    LOG_ENTRY() << "get status code = " << signed_byte(payload, Protocol::kStatusCodeByte) << " payload = "
                << QString::fromLatin1(payload.toHex().toUpper());
    if (deadline.is_time_out())
        return Protocol::BoxStatus::kNoAnswer;
    return signed_byte(payload, Protocol::kStatusCodeByte);
}

int DeviceUpgrade::refresh_box_upgreade_status()
{
    if (!has_link())
        return kFollowTimedOut;
    TimeOut deadline;
    deadline.set_time_out_msec(kFollowTimeoutMsec);
    LOG_ENTRY() << "升级开始，监听进度条，超时时间为：" << kFollowTimeoutMsec;

    StatusPolling polling {deadline, kFollowRequestEveryMsec, false};
    int status = 0;
    bool failed = false;
    while (next_status_reply(polling)) {
        const QByteArray payload = communication->get_frame().payload;
        status = signed_byte(payload, Protocol::kStatusCodeByte);
        if (status != last_status_seen) {
            LOG_ENTRY() << "上次升级状态=" << last_status_seen << "当前升级状态=" << status;
            last_status_seen = status;
        }
        const auto status_class = Protocol::StatusClass(classify_box_status(status));
        if (status_class == Protocol::StatusClass::kWaiting) {
            polling.look_again_at_once = true;
            continue;
        }
        if (status_class == Protocol::StatusClass::kFailed) {
            emit burn_progress(kUpgradeFailedStatus, status);
            failed = true;
            break;
        }
        const int progress =
            signed_byte(payload, Protocol::kStatusPercentByte) * kUpgradingProgressPerPercent + kUpgradingProgressBase;
        emit burn_progress(kUpgradingStatus, progress);
        LOG_ENTRY() << "升级中, progress = " << progress;
        if (status == Protocol::BoxStatus::kUpgradeDone)
            break;
    }

    if (deadline.is_time_out()) {
        LOG_ENTRY() << "收纳盒升级超时";
        return kFollowTimedOut;
    }
    if (failed) {
        LOG_ENTRY() << "收纳盒升级失败，失败码为：" << status;
        return kFollowFailed;
    }
    return kFollowSucceeded;
}

int DeviceUpgrade::check_status_support()
{
    if (!has_link())
        return 1;
    TimeOut deadline;
    deadline.set_time_out_msec(kStatusSupportTimeoutMsec);
    StatusPolling polling {deadline, kStatusSupportRequestEveryMsec, false};
    next_status_reply(polling);
    return deadline.is_time_out() ? 1 : 0;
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
    open_upgrade_settings(file, true);
    return 0;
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

// ---- What the box reports about its units -----------------------------------

bool DeviceUpgrade::get_and_check_sn_code()
{
    std::memset(&sn_record, 0, sizeof sn_record);
    if (!has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return false;
    }
    const UartFrame frame = communication->run_get_sn_code_frame();
    LOG_ENTRY() << "sn get data : " << frame.payload.toHex() << "ver info size=" << frame.payload.size();
    if (frame.cmd != Protocol::kCmdSnCode) {
        tx1_code = tx2_code = rx_code = box_code = 0;
        box_firm_type = UnitChecks::kFirmTypeNew;
        LOG_ENTRY() << "获取SN码失败";
        return false;
    }
    sn_record = record_from_bytes<SnCodeInfo>(frame.payload);
    tx1_code = qint8(sn_record.tx1_code);
    tx2_code = qint8(sn_record.tx2_code);
    rx_code = qint8(sn_record.rx_code);
    box_code = qint8(sn_record.box_code);

    const QString want = upgrade_value(QStringLiteral("RTX_VER")).remove(QLatin1Char('.'));
    LOG_ENTRY() << "read from ini rtx ver =" << want;

    const QString rxrtx = UnitVersions::hex_text(sn_record.rxrtx);
    const QString tx1rtx = UnitVersions::hex_text(sn_record.tx1rtx);
    const QString tx2rtx = UnitVersions::hex_text(sn_record.tx2rtx);
    const QString rx = UnitVersions::hex_text(sn_record.rx_ver);
    const QString tx1 = UnitVersions::hex_text(sn_record.tx1_ver);
    const QString tx2 = UnitVersions::hex_text(sn_record.tx2_ver);
    LOG_ENTRY() << "all version info read from box:" << Qt::endl << "rxrtx: " << rxrtx << " rx_ver: " << rx
                << Qt::endl << "tx1rtx: " << tx1rtx << " tx1_ver: " << tx1 << Qt::endl << "tx2rtx: " << tx2rtx
                << " tx2_ver: " << tx2 << Qt::endl << "hole :" << record_to_bytes(sn_record).toHex();

    ver_map.clear();
    ver_map.insert(QStringLiteral("tx1_ver"), tx1);
    ver_map.insert(QStringLiteral("tx2_ver"), tx2);
    ver_map.insert(QStringLiteral("rx_ver"), rx);
    ver_map.insert(QStringLiteral("tx1_ver_no_sn"), UnitVersions::without_sn(tx1));
    ver_map.insert(QStringLiteral("tx2_ver_no_sn"), UnitVersions::without_sn(tx2));
    ver_map.insert(QStringLiteral("rx_ver_no_sn"), UnitVersions::without_sn(rx));
    ver_map.insert(QStringLiteral("rxrtx"), rxrtx);
    ver_map.insert(QStringLiteral("tx1rtx"), tx1rtx);
    ver_map.insert(QStringLiteral("tx2rtx"), tx2rtx);

    const int wanted_module = UnitVersions::to_number(want);
    const UnitChecks::FirmTypeChoice choice =
        UnitChecks::firm_type(sn_record, wanted_module, upg_process_type == kSpecialFirstStage);
    if (choice.tx1_module)
        LOG_ENTRY() << "rtx tx1=" << *choice.tx1_module << " rtx wana burn=" << wanted_module << "upg_process_type = "
                    << upg_process_type;
    box_firm_type = choice.firm_type;
    return true;
}

bool DeviceUpgrade::is_need_to_send_package(int count, int tx1, int tx2, int rx, int box, int rtx)
{
    if (!has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return true;
    }
    communication->read_data(true);
    send_frame(Protocol::kCmdStoredPackage, QByteArray());
    TimeOut deadline;
    deadline.set_time_out_msec(kStoredPackageQueryTimeoutMsec);

    QByteArray reply;
    if (wait_for_frame(Protocol::kCmdStoredPackage, kStoredPackagePollStepMsec, deadline))
        reply = communication->get_frame().payload;
    const UnitChecks::PackageVersions stored = UnitChecks::stored_package(reply);

    const UartFrame frame = communication->get_frame();
    LOG_ENTRY() << "cmd =" << frame.cmd << "paload =" << frame.payload.toHex();
    LOG_ENTRY() << "pkg_info get:" << Qt::endl << "pkg num=" << stored.item_count << Qt::endl << "tx1 ver="
                << stored.tx1 << Qt::endl << "tx2 ver=" << stored.tx2 << Qt::endl << "rx  ver=" << stored.rx
                << Qt::endl << "box ver=" << stored.box << Qt::endl << "rtx ver=" << stored.rtx;
    return UnitChecks::need_to_send_package({count, tx1, tx2, rx, box, rtx}, stored);
}

int DeviceUpgrade::check_upg_succeed_by_sn()
{
    if (!has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return UnitChecks::kNoRecord;
    }
    UartFrame frame = communication->run_get_sn_code_frame();
    TimeOut deadline;
    deadline.set_time_out_msec(kSuccessCheckTimeoutMsec);
    bool found = false;
    while (!deadline.is_time_out()) {
        frame = communication->run_get_sn_code_frame();
        if (frame.cmd == Protocol::kCmdSnCode) {
            found = true;
            break;
        }
        delay_msec(kSuccessCheckRetryPauseMsec);
    }
    if (!found) {
        LOG_ENTRY() << "获取不到SN码";
        return UnitChecks::kNoRecord;
    }
    checked_sn_reply = frame.payload;
    const UnitChecks::PackageVersions packed {packer.pkg_item_cnt, packer.pkg_tx1_ver, packer.pkg_tx2_ver,
                                              packer.pkg_rx_ver,   packer.pkg_box_ver, packer.pkg_rtx_ver};
    const UnitChecks::SuccessCheck check =
        UnitChecks::check_record(record_from_bytes<SnCodeInfo>(frame.payload), packed);
    if (check.result == UnitChecks::kNothingCompared)
        LOG_ENTRY() << "设备接入数量异常=" << check.matched_units << "no unit version to compare with the package";
    return check.result;
}

// ---- One run ----------------------------------------------------------------

int DeviceUpgrade::start_device_upgrade()
{
    if (!upg_settings) {
        LOG_ENTRY() << "upgrade file open error!";
        return kConfigurationUnreadable;
    }
    if (!has_link() || port_refused())
        return kNoPort;

    QByteArray version = communication->run_get_version();
    TimeOut ready;
    ready.set_time_out_msec(kReadinessTimeoutMsec);
    while (!ready.is_time_out() && version.isEmpty())
        version = communication->run_get_version();
    if (ready.is_time_out()) {
        LOG_ENTRY() << "box comport open but mcu not ready, on real normal";
        return kBoxTimedOut;
    }

    LOG_ENTRY() << "是否支持获取SN码：" << (is_sn_query_supported(box_version_text) ? "true" : "false");
    get_and_check_sn_code();
    const QString cmd = get_upg_cmd();
    LOG_ENTRY() << "upgrade cmd = " << cmd;

    // Other runs may pack into the same folder at the same time (a station
    // upgrades several boxes at once, and a box with other unit codes gets
    // another package under the same name): this run packs and reads its
    // package while it holds the folder's lock, and sends what it read.
    PackageLock lock(package_folder_of(cmd));
    if (!lock.take(kPackageLockWaitMsec))
        return kPackageNotBuilt;
    const int packed = run_pack_pkg(cmd);
    if (packed == Upgrade_package_packer::kPackItemMissing)
        return kImageMissing;
    if (packed != Upgrade_package_packer::kPackOk)
        return kPackageNotBuilt;
    if (!init_upg_file_fram_list(packer.get_pkg_path()))
        return kFileRefused;
    lock.release();
    LOG_ENTRY() << "return packe ret = " << packed << Qt::endl << "pkg_info ini:" << Qt::endl
                << "pkg num  =" << packer.pkg_item_cnt << Qt::endl << "tx1 ver  =" << packer.pkg_tx1_ver
                << Qt::endl << "tx2 ver  =" << packer.pkg_tx2_ver << Qt::endl << "rx  ver  =" << packer.pkg_rx_ver
                << Qt::endl << "box ver  =" << packer.pkg_box_ver << Qt::endl << "rtx ver  =" << packer.pkg_rtx_ver;

    int result;
    if (is_need_to_send_package(packer.pkg_item_cnt, packer.pkg_tx1_ver, packer.pkg_tx2_ver, packer.pkg_rx_ver,
                                packer.pkg_box_ver, packer.pkg_rtx_ver))
        result = send_data_to_box(packer.get_pkg_path());
    else
        result = start_stored_package_burn();
    communication->com_uart_close();
    return result;
}

int DeviceUpgrade::start_stored_package_burn()
{
    if (!has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return kNoPort;
    }
    communication->read_data(true);
    send_frame(Protocol::kCmdBurnStored, QByteArray());
    TimeOut deadline;
    deadline.set_time_out_msec(kBurnStoredTimeoutMsec);
    if (!wait_for_frame(Protocol::kCmdBurnStored, kBurnStoredPollStepMsec, deadline))
        return kStoredPackageNotBurnt;
    emit burn_progress(kBurnProgressStatus, kStoredBurnProgress);
    return kSucceeded;
}

bool is_sn_query_supported(const QString &box_version_text)
{
    bool ok = false;
    const int number = box_version_text.mid(1).remove(QLatin1Char('.')).toInt(&ok, 10);
    return ok && (number == 0 || number > kSnQuerySinceVersion);
}
