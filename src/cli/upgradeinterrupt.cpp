/*
 * Turns Ctrl-C during an upgrade into either a warning or the end of the process. The caller
 * reports the run's place through set_stage(); interrupted() decides from that stage and from the
 * time since the last warning. stop_now() does not return, so each line after a call to it in
 * interrupted() runs only when the upgrade goes on.
 */
#include "upgradeinterrupt.h"

#include "exitstatus.h"
#include "utilities/logentry.h"
#include "progressprinter.h"
#include "resultprinter.h"
#include "toolcommand.h"

#include <cstdio>
#include <cstdlib>

UpgradeInterrupt::UpgradeInterrupt(const CommandContext &context, const QString &command)
    : context(context), command(command)
{
    connect(&watch, &InterruptWatch::interrupted, this, &UpgradeInterrupt::interrupted);
}

void UpgradeInterrupt::set_stage(UpgradeFlow::Stage now, const QString &name)
{
    flow_started = true;
    stage = now;
    stage_name = name;
}

void UpgradeInterrupt::interrupted()
{
    if (!box_has_work())
        stop_now(QStringLiteral("stopped by Ctrl-C before anything was sent to the box"));
    // The timer is invalid until the first warning starts it, hence the isValid() test first. A
    // press 5000 ms after the warning still stops the run; one at 5001 ms counts as a first press
    // again and restarts the timer.
    if (since_warning.isValid() && since_warning.elapsed() <= kConfirmMsec)
        stop_now(QStringLiteral("stopped by a second Ctrl-C; ") + price_of_stopping());
    since_warning.start();
    context.progress.phase(QStringLiteral("Ctrl-C: %1. The upgrade goes on; press Ctrl-C again within %2 s to stop "
                                          "anyway.")
                               .arg(price_of_stopping())
                               .arg(kConfirmMsec / 1000));
    LOG_ENTRY() << "Ctrl-C at" << stage_name << ", the run goes on unless a second one follows";
}

// Preparing only asks the box questions; from the burn on, the box's state
// changes with what it is sent.
bool UpgradeInterrupt::box_has_work() const
{
    return flow_started && stage != UpgradeFlow::kPreparing;
}

QString UpgradeInterrupt::price_of_stopping() const
{
    switch (stage) {
    case UpgradeFlow::kBurning:
    case UpgradeFlow::kBurnFailed:
    case UpgradeFlow::kSecondStage:
        return QStringLiteral("stopping now leaves the box with part of a package; it keeps the firmware it runs "
                              "and takes a new upgrade from the start");
    default:
        return QStringLiteral("the box has its package and upgrades its units on its own; stopping now does not "
                              "stop the box, but leaves its result unchecked (leave it plugged in until it has "
                              "finished, then check it with k7q2tool scan)");
    }
}

// Ends the process from inside the flow's waits: nothing of the run is
// kept, and the system closes the port and releases its lock.
void UpgradeInterrupt::stop_now(const QString &reason)
{
    context.progress.finish();
    LOG_ENTRY() << "stopped by Ctrl-C at" << stage_name;
    context.results.print_failure(command, stage_name, QStringLiteral("interrupted"), reason);
    // _Exit() runs no destructors or exit handlers and need not flush stdio buffers, so without
    // this flush the failure line could be lost when output goes to a pipe or a file.
    std::fflush(nullptr);
    std::_Exit(ExitStatus::kInterrupted);
}
