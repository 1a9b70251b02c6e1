/*
 * Shows serial ports either as one JSON object or as plain lines. The system's list is fetched
 * once; without named ports every entry of it is shown, otherwise just the named ones, looked up
 * in that list for their details. Both forms are filled together for each port and the output
 * format is chosen at the end, so they hold the same ports in the same order.
 */
#include "portscommand.h"

#include "exitstatus.h"
#include "resultprinter.h"
#include "process/resultrecord.h"
#include "utilities/uart.h"

#include <QSerialPortInfo>

namespace {

// "10c4:ea60", as lsusb writes USB ids; empty when the port has none.
QString usb_ids(const QSerialPortInfo &info)
{
    // Half an id pair is treated as none.
    if (!info.hasVendorIdentifier() || !info.hasProductIdentifier())
        return QString();
    // Each id is padded to four hexadecimal digits, so a vendor id of 0x403 reads 0403.
    return QStringLiteral("%1:%2")
        .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
        .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
}

// A null info is allowed: the location then falls back to the name, and the other details come out
// empty.
ResultRecord port_record(const QString &name, const QSerialPortInfo &info, bool listed)
{
    ResultRecord port;
    port.add(QStringLiteral("name"), name)
        .add(QStringLiteral("listed"), listed)
        .add(QStringLiteral("location"), info.isNull() ? name : info.systemLocation())
        .add(QStringLiteral("description"), info.description())
        .add(QStringLiteral("manufacturer"), info.manufacturer())
        .add(QStringLiteral("serial_number"), info.serialNumber())
        .add(QStringLiteral("vid_pid"), usb_ids(info));
    return port;
}

// Keeps a mark in each place of a plain line, so a missing detail does not shift those after it.
QString dash_if_empty(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

}

QString PortsCommand::description() const
{
    return QStringLiteral(
        "Prints the serial ports a scan probes, one per line: its name, its\n"
        "description, manufacturer and serial number, and its USB vendor and\n"
        "product ids (VID:PID), \"-\" where the system tells none. Without\n"
        "--port these are the ports the system lists (without the built-in\n"
        "communications port); with --port exactly the ports named.");
}

int PortsCommand::run(const CommandContext &context)
{
    const QList<QSerialPortInfo> listed = Uart::listed_ports();
    QList<ResultRecord> ports;
    QStringList lines;
    const auto add = [&](const QString &name, const QSerialPortInfo &info, bool is_listed) {
        ports << port_record(name, info, is_listed);
        lines << QStringList{name, dash_if_empty(info.description()), dash_if_empty(info.manufacturer()),
                             dash_if_empty(info.serialNumber()), dash_if_empty(usb_ids(info))}
                     .join(QStringLiteral("  "));
    };
    if (context.named_ports.isEmpty()) {
        for (const QSerialPortInfo &info : listed)
            add(info.portName(), info, true);
    }
    for (const QString &name : context.named_ports) {
        // Stays null when the system does not list the named port; the port is still shown, with
        // listed false and its details empty.
        QSerialPortInfo known;
        for (const QSerialPortInfo &info : listed) {
            // Either form of the name finds the port, for example ttyUSB0 or /dev/ttyUSB0.
            if (info.portName() == name || info.systemLocation() == name)
                known = info;
        }
        add(name, known, !known.isNull());
    }

    if (context.results.is_json()) {
        ResultRecord result;
        result.add_list(QStringLiteral("ports"), ports);
        context.results.print(result);
    } else {
        for (const QString &line : lines)
            context.results.print_line(line);
    }
    // Finding no ports is a success too: JSON then has an empty list, and plain output has no
    // lines.
    return ExitStatus::kSuccess;
}
