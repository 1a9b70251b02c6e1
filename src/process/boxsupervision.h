#ifndef BOXSUPERVISION_H
#define BOXSUPERVISION_H

#include "process/communication.h"
#include "process/engineresults.h"
#include "process/protocol.h"

#include <optional>

class RunContext;

// The box's own upgrade: the status question behind every status wait, and
// following the box at its pace until it ends its upgrade.
class BoxSupervision
{
public:
    explicit BoxSupervision(RunContext &run) : run(run) {}

    // The box's status code (Protocol::BoxStatus), kNoAnswer when no reply came in time.
    int get_box_status_now(int timeout_ms);
    static Protocol::StatusClass classify_box_status(int code);
    // Follows the box until it ends its upgrade, for at most its own limit
    // or max_msec, whichever is shorter.
    FollowResult refresh_box_upgrade_status(int max_msec);
    StatusSupport check_status_support();
    // The last status code seen while following the box.
    int last_box_status() const { return last_status_seen; }

private:
    LinkReply ask_status(int timeout_msec, int resend_every_msec);
    // What one status reply says for the following: nothing yet while the
    // box works on, else how the following ends.
    std::optional<FollowResult> take_status(const QByteArray &payload);

    RunContext &run;
    int last_status_seen = 0;
};

#endif
