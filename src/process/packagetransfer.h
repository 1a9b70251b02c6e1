#ifndef PACKAGETRANSFER_H
#define PACKAGETRANSFER_H

#include "process/communication.h"
#include "process/engineresults.h"

#include <QByteArray>
#include <QList>
#include <QString>

class RunContext;

// One file to the box: the chip type, the file's name and size, then the
// file as numbered packets the box acknowledges one by one. A file this
// side cannot send whole is refused before anything goes out. Or, for a
// box that already holds the package, the burn of its stored copy.
class PackageTransfer
{
public:
    explicit PackageTransfer(RunContext &run) : run(run) {}

    // Cuts the file into the pieces the packets carry, reading it once.
    bool init_upg_file_frame_list(const QString &path);
    EngineResult send_data_to_box(const QString &path);
    EngineResult start_stored_package_burn();

    const QList<QByteArray> &file_pieces() const { return frame_list; }
    // Whether the last transfer failed after its last packet went out: the
    // box may hold the whole file though its acknowledgement never came.
    bool last_packet_unconfirmed() const { return last_packet_out; }
    int total_size() const { return upg_total_size; }
    // Why the question the last transfer failed on went unanswered (the
    // port went away, the box kept silent, it answered out of step); kNone
    // when it failed before asking anything, or did not fail.
    LinkError link_error() const { return failure_cause; }
    void forget_link_error() { failure_cause = LinkError::kNone; }

private:
    bool take_prepared_pieces(const QString &path);
    QByteArray name_size_payload(const QString &path);
    // The chip type, then the file's name and size: kSucceeded, or which
    // of the two the box refused.
    EngineResult send_headers(const QByteArray &name_size);
    void log_header_failure(const char *what, const LinkReply &reply) const;
    EngineResult send_packets();
    LinkReply send_packet(int number, const QByteArray &piece);

    RunContext &run;
    QList<QByteArray> frame_list;
    int upg_total_size = 0;
    // The file frame_list was cut from, until a transfer takes the pieces.
    QString prepared_path;
    // The file frame_list was cut from, as long as the pieces are kept.
    QString pieces_path;
    bool last_packet_out = false;
    LinkError failure_cause = LinkError::kNone;
};

#endif
