#include "portscommand.h"

#include "exitstatus.h"
#include "resultprinter.h"
#include "utilities/uart.h"

QString PortsCommand::description() const
{
    return QStringLiteral(
        "Prints the serial ports a scan probes, one per line: those the system\n"
        "lists (without the built-in communications port), then those named\n"
        "with --port.");
}

int PortsCommand::run(const CommandContext &context)
{
    for (const QString &port : Uart::get_uart_list())
        context.results.print_line(port);
    return ExitStatus::kSuccess;
}
