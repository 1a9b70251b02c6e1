/*
 * Asks the ports for a box and keeps the first that answers. find() scans and sorts the answers;
 * find_or_report() wraps it for commands, turning an empty scan into a printed failure and its
 * exit status.
 */
#include "firstbox.h"

#include "exitstatus.h"
#include "process/failurehelp.h"
#include "process/devicecheck.h"
#include "progressprinter.h"
#include "resultprinter.h"
#include "toolcommand.h"

bool FirstBox::find(const QStringList &ports)
{
    found = 0;
    refused.clear();
    probes = DeviceCheck::probe_at_once(ports);
    for (const PortProbe &answer : qAsConst(probes)) {
        // Checked before the skip below, since a refused port may not have answered either.
        if (answer.refusal.is_refused())
            refused << answer.refusal;
        if (!answer.answered)
            continue;
        // The old count is compared, so the first answer is kept and later ones only raise found.
        if (found++ == 0)
            probe = answer;
    }
    return found > 0;
}

int FirstBox::find_or_report(const CommandContext &context, const QString &command, const QString &no_box_text)
{
    context.progress.phase(QStringLiteral("looking for a box"));
    if (find(context.ports()))
        return ExitStatus::kSuccess;
    // Refusals outrank the no-box report, which would be premature while some port stayed closed.
    if (!refused.isEmpty()) {
        context.results.print_refusals(command, refused);
        return ExitStatus::kPortRefused;
    }
    context.results.print_failure(command, QStringLiteral("discovery"), QStringLiteral("no-box"), no_box_text,
                                  FailureHelp::of_discovery(probes));
    return ExitStatus::kNoBox;
}
