#include "scancommand.h"

#include "process/devicereport.h"
#include "exitstatus.h"
#include "process/devicecheck.h"
#include "progressprinter.h"
#include "resultprinter.h"

QString ScanCommand::description() const
{
    return QStringLiteral(
        "Probes every port for a box, all ports at the same time (a silent port\n"
        "takes its whole second), and prints every box found, one per port, in\n"
        "port order: its entry \"port : version\", model, version and serial\n"
        "texts, and the version of every unit and radio module. Two boxes that\n"
        "show the same version are two boxes. Exit status 3 when no box answers;\n"
        "5 when none answers and a port could not be opened, because another\n"
        "program holds it or this user may not open it, or its probe did not end\n"
        "within 6 s (each such port is named, with the remedy; beside boxes\n"
        "found they are listed as refused_ports).");
}

int ScanCommand::run(const CommandContext &context)
{
    const QStringList ports = context.ports();
    context.progress.phase(QStringLiteral("scanning %1 port(s)").arg(ports.size()));
    QList<ResultRecord> boxes;
    QList<PortRefusal> refusals;
    const QList<PortProbe> probes = DeviceCheck::probe_at_once(ports);
    // The two tests are independent, and a port that neither answered nor was refused is only
    // counted in ports_probed.
    for (const PortProbe &probe : probes) {
        if (probe.answered)
            boxes << DeviceReport::record(probe.entry(), probe.device_info(), probe.sn_info());
        if (probe.refusal.is_refused())
            refusals << probe.refusal;
    }
    context.progress.finish();
    // Must come before the plain no-box case, since a box may sit on a port that could not be
    // opened. With four ports, one held and three silent, the status is kPortRefused; with all
    // four silent it is kNoBox.
    if (boxes.isEmpty() && !refusals.isEmpty()) {
        context.results.print_refusals(name(), refusals);
        return ExitStatus::kPortRefused;
    }
    if (boxes.isEmpty()) {
        context.results.print_failure(name(), QStringLiteral("discovery"), QStringLiteral("no-box"),
                                      QStringLiteral("no box answered on %1 port(s)").arg(ports.size()),
                                      FailureHelp::of_discovery(probes));
        return ExitStatus::kNoBox;
    }
    ResultRecord result;
    result.add(QStringLiteral("ports_probed"), ports.size())
        .add_list(QStringLiteral("boxes"), boxes)
        .add_list(QStringLiteral("refused_ports"), ResultPrinter::refusal_records(refusals));
    context.results.print(result);
    return ExitStatus::kSuccess;
}
