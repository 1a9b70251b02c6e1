#include "scancommand.h"

#include "devicereport.h"
#include "exitstatus.h"
#include "process/devicecheck.h"
#include "progressprinter.h"
#include "resultprinter.h"
#include "utilities/uart.h"

QString ScanCommand::description() const
{
    return QStringLiteral(
        "Probes every port for a box, one after another (about a second for a\n"
        "silent port), and prints each box found: its entry \"port : version\",\n"
        "model, version and serial texts, and the version of every unit and\n"
        "radio module. Exit status 3 when no box answers; 5 when none answers\n"
        "and a port could not be opened, because another program holds it or\n"
        "this user may not open it (listed under refused_ports, with the remedy).");
}

int ScanCommand::run(const CommandContext &context)
{
    const QStringList ports = Uart::get_uart_list();
    context.progress.phase(QStringLiteral("scanning %1 port(s)").arg(ports.size()));
    DeviceCheck check;
    const QStringList entries = check.check_K7Q2_devices();
    const QList<DeviceInfo> infos = check.get_dev_info_list();
    const QList<SnCodeInfo> codes = check.get_sn_info_list();

    QList<ResultRecord> boxes;
    for (int i = 0; i < entries.size() && i < infos.size() && i < codes.size(); ++i)
        boxes << DeviceReport::record(entries.at(i), infos.at(i), codes.at(i));
    const QList<PortRefusal> refusals = check.get_refused_ports();
    QList<ResultRecord> refused;
    for (const PortRefusal &refusal : refusals) {
        ResultRecord port;
        port.add(QStringLiteral("port"), refusal.port())
            .add(QStringLiteral("reason"), refusal.code())
            .add(QStringLiteral("remedy"), refusal.text());
        refused << port;
    }
    ResultRecord result;
    result.add(QStringLiteral("ports_probed"), ports.size())
        .add_list(QStringLiteral("boxes"), boxes)
        .add_list(QStringLiteral("refused_ports"), refused);
    context.results.print(result);

    if (!boxes.isEmpty())
        return ExitStatus::kSuccess;
    if (!refusals.isEmpty()) {
        context.results.print_refusals(name(), refusals);
        return ExitStatus::kPortRefused;
    }
    context.results.print_failure(name(), QStringLiteral("discovery"), QStringLiteral("no-box"),
                                  QStringLiteral("no box answered on %1 port(s)").arg(ports.size()));
    return ExitStatus::kNoBox;
}
