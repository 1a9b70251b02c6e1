#include "process/packagetransfer.h"

#include "utilities/logentry.h"
#include "process/runcontext.h"
#include "process/protocol.h"
#include "process/transferfile.h"
#include "utilities/timeout.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kStoredBurnProgress = 500;

// The 0xA2 length byte must hold the name and must not read as the marker of
// a long frame, or the box would take the frame for a packet.
bool name_fits_length_byte(int name_bytes)
{
    return name_bytes <= Protocol::kMaxFileNameBytes
        && name_bytes + Protocol::kNameSizeFrameOverhead != Protocol::kLongFrameMarker;
}

// Where the packet stream stands. One resend is allowed at a time; it is
// earned back by the acknowledgements that follow.
struct PacketCursor
{
    // The packet going out, numbered from 1, and the file's bytes sent up to
    // and including it.
    int number = 1;
    qint64 sent_size = 0;
    int acknowledged = 0;
    int resend_allowance = 1;

    void take_acknowledgement()
    {
        ++acknowledged;
        ++number;
        if (acknowledged > 2)
            resend_allowance = 1;
    }

    // Spends the resend on the packet of `piece_size` bytes that went
    // unacknowledged.
    void step_back(int piece_size)
    {
        --resend_allowance;
        if (number == 1) {
            sent_size -= piece_size;
        } else {
            // The box may have missed the packet before too: send it again first.
            sent_size -= piece_size + Protocol::kPacketDataSize;
            --number;
        }
        acknowledged = 1;
    }
};

}

// A file that cannot be sent whole (missing, unreadable, empty, or too
// large for the 0xA2 frame) is refused before any of it is read.
bool PackageTransfer::init_upg_file_frame_list(const QString &path)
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

// The 0xA2 payload: chip type, name, two zero bytes and the size in three
// bytes; empty when the file cannot be announced, which refuses it here
// rather than leave the box to refuse it.
QByteArray PackageTransfer::name_size_payload(const QString &path)
{
    // The size of the pieces that go out, when they were cut from this file:
    // the file itself may have been replaced since.
    const qint64 size = pieces_path == path ? upg_total_size : QFileInfo(path).size();
    LOG_ENTRY() << "file szie =" << size;
    if (size > Protocol::kMaxFileSize) {
        // Three bytes would announce the size wrapped, and the box would
        // take the file as complete long before its end.
        LOG_ENTRY() << "file too large for the box:" << size << "bytes, at most" << Protocol::kMaxFileSize;
        return QByteArray();
    }
    upg_total_size = int(size);

    const QByteArray name = QFileInfo(path).fileName().toUtf8();
    if (!name_fits_length_byte(name.size())) {
        LOG_ENTRY() << "file name does not fit the name and size frame, UTF-8 bytes =" << name.size();
        return QByteArray();
    }
    QByteArray payload;
    payload.append(char(Protocol::kChipType));
    payload.append(name);
    payload.append('\0');
    payload.append('\0');
    payload.append(char((size >> 16) & 0xFF));
    payload.append(char((size >> 8) & 0xFF));
    payload.append(char(size & 0xFF));
    LOG_ENTRY() << "send size data = " << payload.toHex();
    return payload;
}

void PackageTransfer::log_header_failure(const char *what, const LinkReply &reply) const
{
    const UartFrame &frame = reply.frame;
    LOG_ENTRY() << what << frame.payload.toHex() << " len=" << frame.len << " cmd = " << frame.cmd << " fifo= "
                << run.link()->get_raw_rx_data().toHex();
}

// Each header is asked again while the box keeps silent.
EngineResult PackageTransfer::send_headers(const QByteArray &name_size)
{
    Communication *link = run.link();
    link->read_data(true);
    TimeOut deadline;
    deadline.set_time_out_msec(Protocol::kHeaderReplyTimeoutMsec);
    LinkReply reply = link->ask(Protocol::kCmdChipType, QByteArray(1, char(Protocol::kChipType)), deadline,
                                Protocol::kHeaderResendEveryMsec);
    if (!reply.ok()) {
        log_header_failure("get send chip error!", reply);
        failure_cause = reply.error;
        return EngineResult::kChipTypeRefused;
    }
    LOG_ENTRY() << "get send chip ok cmd = " << reply.frame.cmd;

    deadline.set_time_out_msec(Protocol::kHeaderReplyTimeoutMsec);
    reply = link->ask(Protocol::kCmdFileNameSize, name_size, deadline, Protocol::kHeaderResendEveryMsec);
    if (!reply.ok()) {
        log_header_failure("send file name size error!", reply);
        failure_cause = reply.error;
        return EngineResult::kFileNameSizeRefused;
    }
    LOG_ENTRY() << "send file name size ok cmd = " << reply.frame.cmd;
    return EngineResult::kSucceeded;
}

EngineResult PackageTransfer::send_data_to_box(const QString &path)
{
    last_packet_out = false;
    failure_cause = LinkError::kNone;
    if (path.isEmpty())
        return EngineResult::kFileRefused;
    if (!run.has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return EngineResult::kNoPort;
    }
    if (run.port_refused())
        return EngineResult::kNoPort;
    if (!take_prepared_pieces(path))
        return EngineResult::kFileRefused;
    const QByteArray name_size = name_size_payload(path);
    if (name_size.isEmpty())
        return EngineResult::kFileRefused;

    const EngineResult headers = send_headers(name_size);
    if (headers != EngineResult::kSucceeded)
        return headers;
    return send_packets();
}

// The pieces the caller prepared for this very path are sent as they are,
// so the file is read once; otherwise it is cut now.
bool PackageTransfer::take_prepared_pieces(const QString &path)
{
    const bool prepared = !prepared_path.isEmpty() && prepared_path == path;
    prepared_path.clear();
    return prepared || init_upg_file_frame_list(path);
}

// Streams frame_list as numbered, acknowledged packets.
EngineResult PackageTransfer::send_packets()
{
    PacketCursor cursor;
    last_packet_out = false;
    while (cursor.sent_size < upg_total_size) {
        if (cursor.number > frame_list.size()) {
            LOG_ENTRY() << "file shorter than its size, no piece" << cursor.number << "send size=" << cursor.sent_size
                        << " upg_total_size=" << upg_total_size;
            return EngineResult::kFileRefused;
        }
        const QByteArray piece = frame_list.at(cursor.number - 1);
        cursor.sent_size += piece.size();
        if (piece.size() < Protocol::kPacketDataSize)
            LOG_ENTRY() << "not enough 1024 size = " << piece.size();

        int progress = 0;
        const int shown = run.transfer_progress(cursor.sent_size, upg_total_size, &progress);
        run.report_progress(BurnStage::kTransferring, shown);
        LOG_CONSOLE() << "progress = " << progress + run.progress_offset();
        last_packet_out = last_packet_out || cursor.number == frame_list.size();
        const LinkReply reply = send_packet(cursor.number, piece);
        if (reply.ok()) {
            cursor.take_acknowledgement();
        } else if (cursor.resend_allowance == 0) {
            LOG_ENTRY() << "send faild! send size=" << cursor.sent_size << " upg_total_size=" << upg_total_size
                        << "progress = " << progress << "/1000";
            LOG_ENTRY() << "packet unanswered:" << link_error_name(reply.error);
            failure_cause = reply.error;
            return EngineResult::kBoxTimedOut;
        } else {
            LOG_ENTRY() << "resend send cnt=" << cursor.number + 1 << " send size = " << cursor.sent_size;
            cursor.step_back(piece.size());
        }
        LOG_CONSOLE() << "send a pack, send packet count=" << cursor.number << "progres = " << progress << "%";
    }

    last_packet_out = false;
    if (cursor.sent_size - upg_total_size <= upg_total_size) {
        LOG_ENTRY() << "send size=" << cursor.sent_size << " upg_total_size=" << upg_total_size;
        LOG_ENTRY() << "finish send";
        return EngineResult::kSucceeded;
    }
    // The pieces hold far more than the file's size: the file shrank after it
    // was cut, and sending it again would only repeat the same overrun.
    LOG_ENTRY() << "leek! send over size=" << cursor.sent_size << " upg_total_size=" << upg_total_size;
    return EngineResult::kFileRefused;
}

// Sends the chip type, the packet's number and the piece, the last piece
// padded to the full packet size, and waits for the box's acknowledgement.
LinkReply PackageTransfer::send_packet(int number, const QByteArray &piece)
{
    QByteArray payload;
    payload.reserve(Protocol::kLongFramePayloadSent);
    payload.append(char(Protocol::kChipType));
    payload.append(char(number & 0xFF));
    payload.append(piece);
    if (piece.size() < Protocol::kPacketDataSize)
        payload.append(QByteArray(Protocol::kPacketDataSize - piece.size(), Protocol::kPaddingByte));
    TimeOut deadline;
    deadline.set_time_out_msec(Protocol::kPacketAckTimeoutMsec);
    return run.link()->ask(Protocol::kCmdDataPacket, payload, deadline);
}

EngineResult PackageTransfer::start_stored_package_burn()
{
    failure_cause = LinkError::kNone;
    if (!run.has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return EngineResult::kNoPort;
    }
    const LinkReply reply = run.ask_afresh(Protocol::kCmdBurnStored, Protocol::kBurnStoredTimeoutMsec);
    if (!reply.ok()) {
        failure_cause = reply.error;
        return EngineResult::kStoredPackageNotBurnt;
    }
    run.report_progress(BurnStage::kTransferring, kStoredBurnProgress);
    return EngineResult::kSucceeded;
}
