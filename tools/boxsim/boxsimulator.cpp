/*
 * Plays the box end of a serial line over a pseudo-terminal. Bytes from the terminal pass through
 * one pacer into process(), which decodes them one at a time and hands finished frames to
 * handle_frame(); replies are framed in answer() and leave through a second pacer. A complete
 * accepted package, or an order to burn the held one, starts a drain wait, then a closed link for
 * the reboot time, then come_back(), after which status queries step through the upgrade. One
 * recursive mutex guards the settings, counters and transfer state that other threads may read.
 * The signals are emitted with that mutex released.
 */
#include "boxsimulator.h"

#include "bytepacer.h"
#include "utilities/logentry.h"
#include "process/protocol.h"
#include "pseudoterminal.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

namespace {

// After the last acknowledgement has gone out the box waits for the tool to
// read it before it drops the line, but not forever: a real box does not wait
// at all.
constexpr int kDrainCheckMs = 5;
constexpr int kDrainLimitMs = 1000;
// Bytes written to the terminal take a moment to reach the tool's side,
// where they are counted as unread; until then the line only looks drained.
constexpr int kDrainSettleMs = 20;
constexpr int kTextFieldSize = 16;

void put_text(char (&field)[kTextFieldSize], const QString &text)
{
    std::memset(field, 0, sizeof field);
    const QByteArray bytes = text.toUtf8().left(kTextFieldSize - 1);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

bool starts_with_chip_type(const QByteArray &payload)
{
    return !payload.isEmpty() && quint8(payload[0]) == Protocol::kChipType;
}

void put_version(quint8 (&field)[4], quint8 a, quint8 b, quint8 c, quint8 d)
{
    field[0] = a;
    field[1] = b;
    field[2] = c;
    field[3] = d;
}

}

SnCodeInfo BoxIdentity::default_sn_code()
{
    SnCodeInfo info;
    std::memset(&info, 0, sizeof info);
    // A unit version carries the unit's code in its second place.
    info.tx1_code = 1;
    // Reads the code set just above, so the two assignments must stay in this order.
    put_version(info.tx1_ver, 1, info.tx1_code, 0, 6);
    info.tx2_code = 1;
    put_version(info.tx2_ver, 1, info.tx2_code, 0, 6);
    info.rx_code = 2;
    put_version(info.rx_ver, 1, info.rx_code, 0, 6);
    info.box_code = 3;
    put_version(info.box_ver, 1, info.box_code, 0, 6);
    info.rtx_support = 1;
    put_version(info.tx1rtx, 1, 0, 6, 5);
    put_version(info.tx2rtx, 1, 0, 6, 5);
    put_version(info.rxrtx, 1, 0, 6, 5);
    info.tx1_flag = 1;
    info.tx2_flag = 1;
    info.rx_flag = 1;
    return info;
}

// Starts from the defaults and blanks the TX2 fields, leaving TX1, RX and the box as they were.
BoxIdentity BoxIdentity::without_second_transmitter()
{
    BoxIdentity identity;
    SnCodeInfo &record = identity.sn_code;
    record.tx2_code = 0;
    put_version(record.tx2_ver, 0, 0, 0, 0);
    put_version(record.tx2rtx, 0, 0, 0, 0);
    record.tx2_flag = 0;
    return identity;
}

BoxIdentity BoxIdentity::without_units()
{
    BoxIdentity identity;
    SnCodeInfo &record = identity.sn_code;
    // Points at whole four-byte arrays, because put_version() takes its field by array reference.
    // The box's own version is left out, and the unit codes keep their default values.
    for (auto *version : {&record.tx1_ver, &record.tx2_ver, &record.rx_ver, &record.tx1rtx, &record.tx2rtx,
                          &record.rxrtx})
        put_version(*version, 0, 0, 0, 0);
    record.tx1_flag = 0;
    record.tx2_flag = 0;
    record.rx_flag = 0;
    return identity;
}

BoxSimulator::BoxSimulator(const QString &link_path, QObject *parent)
    : QObject(parent),
      terminal(new PseudoTerminal(this)),
      incoming(new BytePacer(this)),
      outgoing(new BytePacer(this)),
      drain_timer(new QTimer(this)),
      reboot_timer(new QTimer(this)),
      link(link_path)
{
    connect(terminal, &PseudoTerminal::bytes_arrived, this, [this](const QByteArray &bytes) {
        // Read again for each arrival, so a throttle changed by set_faults() applies from the next
        // bytes without a restart.
        incoming->set_throttled(faults().throttle);
        incoming->push(bytes);
    });
    connect(incoming, &BytePacer::released, this, &BoxSimulator::process);
    connect(outgoing, &BytePacer::released, terminal, &PseudoTerminal::write);
    drain_timer->setInterval(kDrainCheckMs);
    connect(drain_timer, &QTimer::timeout, this, &BoxSimulator::wait_for_drain);
    reboot_timer->setSingleShot(true);
    connect(reboot_timer, &QTimer::timeout, this, &BoxSimulator::come_back);
}

BoxSimulator::~BoxSimulator()
{
    stop();
}

// Blocks until the work is done, which is why callers may capture locals by reference. A call from
// the box's own thread must run directly, as a blocking queued call to oneself would deadlock.
// Don't call this with the mutex held: the work takes it in the other thread, while the caller
// would sit waiting.
void BoxSimulator::run_in_own_thread(const std::function<void()> &work)
{
    // A thread that has ended serves no calls; then the caller does the work.
    if (QThread::currentThread() == thread() || !thread()->isRunning())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

bool BoxSimulator::start()
{
    bool started = false;
    run_in_own_thread([this, &started] {
        QMutexLocker lock(&mutex);
        // Starting a running box succeeds and leaves the open terminal alone. That includes a box
        // in the middle of a reboot, since `running` stays true there.
        if (running) {
            started = true;
            return;
        }
        // Half a frame from an earlier session must not join up with the first bytes of this one.
        decoder.reset();
        started = terminal->open(link);
        running = started;
        last_error = terminal->error_text();
    });
    return started;
}

void BoxSimulator::stop()
{
    run_in_own_thread([this] {
        QMutexLocker lock(&mutex);
        running = false;
        drain_timer->stop();
        // A pending reboot would otherwise reopen the link after the box was stopped. The received
        // file, the held package and the counters survive a stop.
        reboot_timer->stop();
        incoming->clear();
        outgoing->clear();
        terminal->close();
    });
}

// Unlike the gap of a reboot, which also emits unplugged(), this clears `running`, and no timer
// brings the box back.
void BoxSimulator::unplug()
{
    stop();
    LOG_ENTRY() << "box unplugged from" << link;
    emit unplugged();
}

bool BoxSimulator::is_running() const
{
    QMutexLocker lock(&mutex);
    // Stays true while the box is gone for a reboot; it turns false on stop() or when the terminal
    // cannot be reopened afterwards.
    return running;
}

QString BoxSimulator::link_path() const
{
    // Needs no lock, as the path is const from construction on.
    return link;
}

QString BoxSimulator::error_text() const
{
    QMutexLocker lock(&mutex);
    return last_error;
}

void BoxSimulator::set_identity(const BoxIdentity &identity)
{
    QMutexLocker lock(&mutex);
    current_identity = identity;
}

BoxIdentity BoxSimulator::identity() const
{
    QMutexLocker lock(&mutex);
    return current_identity;
}

void BoxSimulator::set_faults(const BoxFaults &faults)
{
    QMutexLocker lock(&mutex);
    current_faults = faults;
    // Arms drop_ack_of_packet again, even when the same faults are set a second time.
    ack_dropped = false;
}

BoxFaults BoxSimulator::faults() const
{
    QMutexLocker lock(&mutex);
    return current_faults;
}

void BoxSimulator::set_upgrade_plan(const BoxUpgradePlan &new_plan)
{
    QMutexLocker lock(&mutex);
    plan = new_plan;
    // Worked out afresh for each plan, so setting a legacy plan after a reboot makes the box
    // silent to status queries again.
    answers_status = !plan.legacy_firmware && !plan.silent_until_reboot;
}

BoxUpgradePlan BoxSimulator::upgrade_plan() const
{
    QMutexLocker lock(&mutex);
    return plan;
}

void BoxSimulator::set_reply_payload(quint8 cmd, const QByteArray &payload)
{
    QMutexLocker lock(&mutex);
    reply_overrides.insert(cmd, payload);
}

void BoxSimulator::clear_reply_payload(quint8 cmd)
{
    QMutexLocker lock(&mutex);
    reply_overrides.remove(cmd);
}

void BoxSimulator::send_raw(const QByteArray &bytes)
{
    // Goes through the same pacer as the replies and obeys the throttle, but the other link
    // faults, which answer() applies, do not touch these bytes.
    run_in_own_thread([this, bytes] {
        outgoing->set_throttled(faults().throttle);
        outgoing->push(bytes);
    });
}

QByteArray BoxSimulator::received_bytes() const
{
    QMutexLocker lock(&mutex);
    return received;
}

void BoxSimulator::clear_received_bytes()
{
    QMutexLocker lock(&mutex);
    received.clear();
}

int BoxSimulator::request_count(quint8 cmd) const
{
    QMutexLocker lock(&mutex);
    // A command that was never received counts as 0 and is not added to the table.
    return requests.value(cmd);
}

int BoxSimulator::checksum_errors() const
{
    QMutexLocker lock(&mutex);
    return bad_checksums;
}

int BoxSimulator::packets_received() const
{
    QMutexLocker lock(&mutex);
    return reception.packet_count();
}

int BoxSimulator::reboot_count() const
{
    QMutexLocker lock(&mutex);
    return reboots;
}

QByteArray BoxSimulator::received_file() const
{
    QMutexLocker lock(&mutex);
    // A partly received file is not handed out; the result is empty until the last packet is in.
    return reception.is_complete() ? reception.content() : QByteArray();
}

QString BoxSimulator::received_file_name() const
{
    QMutexLocker lock(&mutex);
    return reception.name();
}

bool BoxSimulator::holds_package() const
{
    QMutexLocker lock(&mutex);
    return package.is_held();
}

QString BoxSimulator::package_error() const
{
    QMutexLocker lock(&mutex);
    return package.error();
}

int BoxSimulator::box_status() const
{
    QMutexLocker lock(&mutex);
    return status.peek().code;
}

QByteArray BoxSimulator::box_frame(quint8 cmd, const QByteArray &payload)
{
    return encode_box_frame(cmd, payload);
}

void BoxSimulator::process(const QByteArray &bytes)
{
    {
        // Recorded before decoding, so noise and broken frames are kept too. The lock ends here
        // because handling a frame emits signals.
        QMutexLocker lock(&mutex);
        received.append(bytes);
    }
    for (const char byte : bytes) {
        // A frame may unplug the box; what follows it never reached the box.
        if (!terminal->is_open())
            return;
        switch (decoder.push(quint8(byte))) {
        case HostFrameDecoder::Step::incomplete:
            break;
        case HostFrameDecoder::Step::bad_checksum: {
            QMutexLocker lock(&mutex);
            ++bad_checksums;
            break;
        }
        case HostFrameDecoder::Step::frame:
            handle_frame(decoder.cmd(), decoder.payload());
            break;
        }
    }
}

void BoxSimulator::handle_frame(quint8 cmd, const QByteArray &payload)
{
    {
        QMutexLocker lock(&mutex);
        // Counted before any fault is looked at, so refused and unknown commands count as well.
        ++requests[cmd];
    }
    // Comes before the reply, so a directly connected slot can still change the faults or the
    // payload used for this very frame.
    emit frame_received(cmd, payload);
    switch (cmd) {
    case Protocol::kCmdVersion:
        answer(cmd, version_payload());
        break;
    case Protocol::kCmdSnCode:
        answer(cmd, record_to_bytes(identity().sn_code));
        break;
    case Protocol::kCmdChipType:
        answer_chip_type(payload);
        break;
    case Protocol::kCmdFileNameSize:
        answer_file_name(payload);
        break;
    case Protocol::kCmdDataPacket:
        answer_packet(payload);
        break;
    case Protocol::kCmdStoredPackage: {
        // Held across answer(), which locks the mutex again; this works only because the mutex is
        // recursive.
        QMutexLocker lock(&mutex);
        answer(cmd, package.stored_package_reply());
        break;
    }
    case Protocol::kCmdBurnStored:
        answer_burn_order();
        break;
    case Protocol::kCmdStatus:
        answer_status();
        break;
    default:
        break;
    }
}

QByteArray BoxSimulator::version_payload() const
{
    const BoxIdentity who = identity();
    DeviceInfo info;
    // The whole record goes out as bytes, so whatever the three texts do not fill must be zero.
    std::memset(&info, 0, sizeof info);
    put_text(info.model, who.model);
    put_text(info.version, who.version);
    put_text(info.serial, who.serial);
    return record_to_bytes(info);
}

// Applies the link faults in order: silence, command byte, checksum, then splitting and delays.
// The commands' own effects happen outside, so under `silent` a status query still moves the
// sequence on.
void BoxSimulator::answer(quint8 cmd, const QByteArray &payload, int extra_delay_ms)
{
    const BoxFaults faults_now = faults();
    if (faults_now.silent)
        return;
    QByteArray frame;
    {
        QMutexLocker lock(&mutex);
        // The override is looked up under the real command even when the frame carries a wrong
        // one.
        frame = encode_box_frame(faults_now.wrong_command ? faults_now.wrong_command : cmd,
                                 reply_overrides.value(cmd, payload));
    }
    // Inverting the last byte, the XOR, can never give the right value: 0x35 becomes 0xCA. It must
    // follow the encoding, which computes that byte.
    if (faults_now.corrupt_checksum)
        frame[frame.size() - 1] = char(~quint8(frame.back()));

    outgoing->set_throttled(faults_now.throttle);
    const int pieces = qBound(1, faults_now.split_pieces, frame.size());
    // Rounded up, so the last piece may be shorter and there may be fewer pieces than asked for. A
    // 6-byte frame in 4 pieces gives (6 + 3) / 4 = 2 bytes each, hence 3 pieces.
    const int piece_size = (frame.size() + pieces - 1) / pieces;
    int delay = faults_now.reply_delay_ms + extra_delay_ms;
    for (int from = 0; from < frame.size(); from += piece_size) {
        outgoing->push(frame.mid(from, piece_size), delay);
        // The first piece waits for the reply delay, each later one for the gap.
        delay = faults_now.split_gap_ms;
    }
}

void BoxSimulator::answer_chip_type(const QByteArray &payload)
{
    if (faults().refuse_chip_type || !starts_with_chip_type(payload))
        return;
    answer(Protocol::kCmdChipType, QByteArray(1, char(Protocol::kAcknowledged)));
}

void BoxSimulator::answer_file_name(const QByteArray &payload)
{
    if (faults().refuse_file_name)
        return;
    // The search starts behind the chip type byte. For the name "a.bin" the zero is at index 6, so
    // the name is name_end - 1 = 5 bytes long.
    const int name_end = payload.indexOf('\0', 1);
    // The length has to match exactly; a payload with one byte too many or too few starts no
    // reception.
    if (!starts_with_chip_type(payload) || name_end < 0
        || payload.size() != name_end - 1 + Protocol::kNameSizeFrameOverhead) {
        LOG_ENTRY() << "box refused the file name and size:" << payload.toHex();
        return;
    }
    quint32 size = 0;
    // The size comes with its highest byte first: a final pair 01 02 adds 0x0102 = 258.
    for (int i = name_end + 1; i < name_end + 1 + Protocol::kNameSizeSizeBytes; ++i)
        size = (size << 8) | quint8(payload[i]);
    {
        QMutexLocker lock(&mutex);
        reception.begin(QString::fromUtf8(payload.mid(1, name_end - 1)), size);
    }
    answer(Protocol::kCmdFileNameSize, QByteArray(1, char(Protocol::kAcknowledged)));
}

void BoxSimulator::answer_packet(const QByteArray &payload)
{
    if (payload.size() != Protocol::kLongFramePayloadSent || !starts_with_chip_type(payload))
        return;
    // A single byte, so numbers repeat in a long file. The faults are therefore compared with the
    // index that the reception works out, not with this number.
    const quint8 number = quint8(payload[1]);
    const BoxFaults faults_now = faults();
    int index = 0;
    FileReception::Packet result = FileReception::Packet::out_of_sequence;
    bool complete = false;
    bool vanish = false;
    {
        QMutexLocker lock(&mutex);
        // Gone as the packet arrives: it never reaches the box.
        vanish = faults_now.vanish_at_packet && reception.is_next(number, &index)
            && index == faults_now.vanish_at_packet;
        if (!vanish) {
            result = reception.take(number, payload.mid(2), &index);
            complete = reception.is_complete();
        }
    }
    // Done after the lock is released, because unplug() emits a signal.
    if (vanish) {
        unplug();
        return;
    }
    if (result == FileReception::Packet::out_of_sequence)
        return;
    bool drop = false;
    {
        QMutexLocker lock(&mutex);
        // Dropped once only: when the tool sends the packet again, ack_dropped is set and the
        // acknowledgement goes out.
        drop = index == faults_now.drop_ack_of_packet && !ack_dropped;
        if (drop)
            ack_dropped = true;
    }
    if (!drop) {
        QByteArray ack(1, char(Protocol::kChipType));
        ack.append(char(number));
        answer(Protocol::kCmdDataPacket, ack, faults_now.ack_delay_ms);
    }
    // A resend of the last packet is acknowledged too, but finds the file already complete. Asking
    // for `taken` keeps it from handing in the package a second time.
    if (complete && result == FileReception::Packet::taken)
        take_complete_file();
}

void BoxSimulator::take_complete_file()
{
    QString name;
    QByteArray content;
    bool accepted = false;
    QString error;
    QString folder;
    {
        // Takes copies under the lock, so that writing the file and emitting the signals can run
        // without it.
        QMutexLocker lock(&mutex);
        name = reception.name();
        content = reception.content();
        accepted = package.take(content);
        error = package.error();
        folder = plan.keep_files_folder;
    }
    if (!folder.isEmpty()) {
        QFile kept(QDir(folder).filePath(name));
        // Failing to keep the copy is only logged; the upgrade goes on.
        if (!kept.open(QIODevice::WriteOnly) || kept.write(content) != content.size())
            LOG_ENTRY() << "box could not keep the received file at" << kept.fileName();
    }
    // Emitted for a rejected package as well, before package_rejected(). After a rejection the box
    // stays on the link and does not reboot.
    emit file_received(name, content);
    if (!accepted) {
        LOG_ENTRY() << "box rejected the package" << name << ":" << error;
        emit package_rejected(error);
        return;
    }
    reboot_when_drained();
}

void BoxSimulator::answer_burn_order()
{
    if (faults().refuse_burn_order)
        return;
    // Read once, so the reply and the decision to reboot cannot disagree.
    const bool held = holds_package();
    answer(Protocol::kCmdBurnStored, QByteArray(1, char(held ? Protocol::kAcknowledged : Protocol::kNoPackageHeld)));
    if (held)
        reboot_when_drained();
}

void BoxSimulator::answer_status()
{
    StatusSequence::Reply reply;
    {
        QMutexLocker lock(&mutex);
        // Returns before next(), so unanswered queries do not use up steps of the sequence.
        if (current_faults.status_silent || !answers_status)
            return;
        reply = status.next();
        // The new versions are in place before the final reply is queued, so a tool that then asks
        // for them gets the new ones. An upgrade that ends with another code leaves the identity
        // unchanged.
        if (reply.ends_upgrade && reply.code == Protocol::BoxStatus::kUpgradeDone)
            current_identity.sn_code =
                package.applied_to(current_identity.sn_code, current_faults.wrong_versions_after_upgrade);
    }
    QByteArray payload;
    payload.append(char(reply.code));
    payload.append(char(reply.percent));
    answer(Protocol::kCmdStatus, payload);
    if (reply.ends_upgrade)
        emit upgrade_finished(reply.code);
}

void BoxSimulator::reboot_when_drained()
{
    // The clock must run before the first check reads it. A second call simply starts the wait
    // again.
    drain_clock.start();
    drain_timer->start();
}

void BoxSimulator::wait_for_drain()
{
    // A reply still waiting for its delay is never dropped: only the time the
    // tool takes to read what has gone out is bounded.
    if (!outgoing->is_idle()) {
        drain_clock.restart();
        return;
    }
    // Time since the pacer was last seen busy. If the tool has read everything after 12 ms, the
    // box still stays until the first check at 20 ms or later; if it never reads, the box leaves
    // at about 1000 ms.
    const qint64 since_last_reply = drain_clock.elapsed();
    if (since_last_reply < kDrainSettleMs
        || (terminal->unread_by_peer() != 0 && since_last_reply < kDrainLimitMs))
        return;
    drain_timer->stop();
    // Requests still held in the pacer are lost with the reboot.
    incoming->clear();
    outgoing->clear();
    terminal->close();
    LOG_ENTRY() << "box rebooting, gone from" << link;
    emit unplugged();
    // The reboot time is taken from the plan now; a plan set during the gap does not change it.
    reboot_timer->start(upgrade_plan().reboot_ms);
}

void BoxSimulator::come_back()
{
    {
        QMutexLocker lock(&mutex);
        decoder.reset();
        if (!terminal->open(link)) {
            last_error = terminal->error_text();
            // Without a terminal the box counts as stopped, so start() can try again. This reboot
            // is not counted and plugged_in() is not emitted.
            running = false;
            return;
        }
        ++reboots;
        // Must be read before answers_status is set below. It holds only for the first reboot of a
        // legacy plan; at the next one the box already answers and the upgrade runs as usual.
        const bool firmware_only = !answers_status && plan.legacy_firmware;
        answers_status = true;
        if (firmware_only) {
            // The package replaced the old firmware; the units wait for the next.
            status.settle();
        } else {
            // A nonzero fail code takes the place of the success code at the end, after the same
            // waiting and upgrading replies.
            status.begin(plan.waiting_replies, plan.upgrading_replies,
                         current_faults.fail_code ? quint8(current_faults.fail_code)
                                                  : Protocol::BoxStatus::kUpgradeDone);
        }
    }
    LOG_ENTRY() << "box back after reboot at" << link;
    emit plugged_in();
}
