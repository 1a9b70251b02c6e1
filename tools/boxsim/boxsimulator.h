#ifndef BOXSIMULATOR_H
#define BOXSIMULATOR_H

#include "filereception.h"
#include "heldpackage.h"
#include "hostframedecoder.h"
#include "process/devicerecords.h"
#include "statussequence.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <functional>

class BytePacer;
class PseudoTerminal;
class QTimer;

// Who the box says it is. The defaults match the shipped sample installation
// one release behind it: model "K7Q2A", version text "V1.0.6.6", serial
// "K7Q2A0000001"; unit codes TX1 = 1, TX2 = 1, RX = 2, box = 3; unit versions
// 1.<code>.0.6 (a unit version carries its code in the second place); radio
// modules supported, all three at 1.0.6.5, older than the shipped radio-module
// image, so the tool upgrades them too; all three units present (flags 1).
struct BoxIdentity
{
    QString model = QStringLiteral("K7Q2A");
    QString version = QStringLiteral("V1.0.6.6");
    QString serial = QStringLiteral("K7Q2A0000001");
    SnCodeInfo sn_code = default_sn_code();

    static SnCodeInfo default_sn_code();
    // A kit without a second transmitter: TX2 reports no code, no version and
    // no radio module, and its flag says it is not there.
    static BoxIdentity without_second_transmitter();
    // The box alone: no transmitter or receiver in it reports a version or
    // says it is there, before or after an upgrade.
    static BoxIdentity without_units();
};

// Misbehaviour on request. Every field off by default.
struct BoxFaults
{
    // Link faults, for every reply.
    bool silent = false;               // receive and record, never answer
    quint8 wrong_command = 0;          // nonzero: replies carry this command byte
    bool corrupt_checksum = false;     // replies carry a wrong XOR
    int split_pieces = 1;              // each reply written in this many pieces ...
    int split_gap_ms = 10;             // ... this far apart
    int reply_delay_ms = 0;            // pause before each reply
    bool throttle = false;             // both directions at the byte time of 115200 baud

    // Upgrade faults.
    bool status_silent = false;        // 0xF2 never answered
    int drop_ack_of_packet = 0;        // nonzero: this packet's (1-based) acknowledgement is lost
                                       // once per set_faults()
    int ack_delay_ms = 0;              // pause before each packet acknowledgement
    int fail_code = 0;                 // nonzero: the box's own upgrade ends with this code, not 19
    int vanish_at_packet = 0;          // nonzero: unplugged as this packet arrives, until start()
    bool refuse_chip_type = false;     // 0xA1 never answered
    bool refuse_file_name = false;     // 0xA2 never answered
    bool refuse_burn_order = false;    // 0xF1 never answered
    bool wrong_versions_after_upgrade = false;  // units report versions other than the package's
};

// Tests hand fault sets around as data rows.
Q_DECLARE_METATYPE(BoxFaults)

// How the box goes through an upgrade once it holds a complete package.
struct BoxUpgradePlan
{
    int reboot_ms = 300;               // gone from the link this long while it re-enumerates
    int waiting_replies = 1;           // status replies "waiting" (code 0) after the reboot ...
    int upgrading_replies = 4;         // ... then "upgrading" (code 3) with rising percentages ...
                                       // ... then 19 (or the fail code) with 100 %
    // An old firmware that does not answer 0xF2: the first package only
    // replaces it (after that reboot the box answers "waiting" and changes
    // no unit); the next package upgrades as usual.
    bool legacy_firmware = false;
    // An old firmware that does not answer 0xF2 either, but applies a whole
    // package as any box does; the firmware it installs answers from the reboot on.
    bool silent_until_reboot = false;
    QString keep_files_folder;         // nonempty: each received file is also written there
};

// The box on the far side of a serial line, for tests and demonstrations.
// It opens a pseudo-terminal, links `link_path` to its device, and answers
// every frame the tool sends as the box does: identity queries, the package
// transfer, the reboot that follows it, status and the new unit versions.
//
// Replies: 0xB1 the 52-byte version record; 0xA5 the 36-byte serial-number
// code record; 0xA1 and 0xA2 one byte 0 (a wrong chip type or a malformed
// name and size is not answered); each 0xA3 packet 0x35 and its number (a
// packet out of order is not answered); 0xF0 the item count and the versions
// of TX1, TX2, RX, box and RX radio module of the package held (zeros when
// none); 0xF1 one byte 0 and a reboot, or 1 and nothing else when no package
// is held; 0xF2 status code and percentage.
//
// Event-driven (socket notifier and timers): it is served by whatever event
// loop runs in its thread, including the nested loops of a tool that waits for
// an answer. It may also live in a thread of its own; start(), stop() and
// send_raw() are then carried over to that thread, and every accessor is safe
// to call from any thread.
class BoxSimulator : public QObject
{
    Q_OBJECT

public:
    explicit BoxSimulator(const QString &link_path, QObject *parent = nullptr);
    ~BoxSimulator() override;

    // Plugs the box in: a fresh terminal behind the link. False (and the
    // reason in error_text()) when the terminal or the link cannot be made.
    bool start();
    // Unplugs it: the terminal is closed and the link removed.
    void stop();
    bool is_running() const;
    QString link_path() const;
    QString error_text() const;

    void set_identity(const BoxIdentity &identity);
    // Reflects the unit versions that an upgrade has changed.
    BoxIdentity identity() const;
    void set_faults(const BoxFaults &faults);
    BoxFaults faults() const;
    void set_upgrade_plan(const BoxUpgradePlan &plan);
    BoxUpgradePlan upgrade_plan() const;

    // Answers `cmd` with exactly these payload bytes from now on (0xB1, 0xA5,
    // 0xF0, 0xF2 ...), for replies that are short, long or odd. The command
    // still acts as usual: a status query still moves the sequence on.
    void set_reply_payload(quint8 cmd, const QByteArray &payload);
    void clear_reply_payload(quint8 cmd);

    // Pushes bytes to the tool as they are, unframed.
    void send_raw(const QByteArray &bytes);

    // Every byte the box has taken in since construction or the last clear.
    QByteArray received_bytes() const;
    void clear_received_bytes();
    // Good frames received per command byte; frames with a bad XOR.
    int request_count(quint8 cmd) const;
    int checksum_errors() const;
    // Data packets taken into the file (resends of a held packet not counted).
    int packets_received() const;
    int reboot_count() const;

    // The last file received completely (its first `size` bytes), its name,
    // and whether it was accepted as a package (else why not).
    QByteArray received_file() const;
    QString received_file_name() const;
    bool holds_package() const;
    QString package_error() const;

    // The status code the next 0xF2 reply would carry.
    int box_status() const;

    // The box-to-tool frame for a command and payload: BB DD cmd len payload
    // XOR. A payload of 1024 bytes makes a long frame (length byte 0xCC);
    // any other must fit the length byte and not be 204 bytes long.
    static QByteArray box_frame(quint8 cmd, const QByteArray &payload);

signals:
    void frame_received(quint8 cmd, const QByteArray &payload);
    void file_received(const QString &name, const QByteArray &content);
    void package_rejected(const QString &reason);
    void unplugged();
    void plugged_in();
    void upgrade_finished(int code);

private:
    void run_in_own_thread(const std::function<void()> &work);
    void unplug();
    void process(const QByteArray &bytes);
    void handle_frame(quint8 cmd, const QByteArray &payload);
    void answer(quint8 cmd, const QByteArray &payload, int extra_delay_ms = 0);
    void answer_chip_type(const QByteArray &payload);
    void answer_file_name(const QByteArray &payload);
    void answer_packet(const QByteArray &payload);
    void answer_burn_order();
    void answer_status();
    void take_complete_file();
    void reboot_when_drained();
    void wait_for_drain();
    void come_back();
    QByteArray version_payload() const;

    PseudoTerminal *terminal;
    BytePacer *incoming;
    BytePacer *outgoing;
    QTimer *drain_timer;
    QTimer *reboot_timer;
    QElapsedTimer drain_clock;
    HostFrameDecoder decoder;

    // Everything below is shared with callers in other threads.
    mutable QRecursiveMutex mutex;
    const QString link;
    QString last_error;
    bool running = false;
    BoxIdentity current_identity;
    BoxFaults current_faults;
    BoxUpgradePlan plan;
    QHash<quint8, QByteArray> reply_overrides;
    QByteArray received;
    QHash<quint8, int> requests;
    int bad_checksums = 0;
    int reboots = 0;
    bool ack_dropped = false;
    bool answers_status = true;
    FileReception reception;
    HeldPackage package;
    StatusSequence status;
};

#endif
