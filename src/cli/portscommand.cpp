#include "portscommand.h"

#include "exitstatus.h"
#include "resultprinter.h"
#include "process/resultrecord.h"
#include "utilities/uart.h"
#include "utilities/udevrule.h"

#include <QSerialPortInfo>

namespace {

ResultRecord port_record(const QString &name, const QSerialPortInfo &info, bool listed)
{
    ResultRecord port;
    port.add(QStringLiteral("name"), name)
        .add(QStringLiteral("listed"), listed)
        .add(QStringLiteral("location"), info.isNull() ? name : info.systemLocation())
        .add(QStringLiteral("description"), info.description())
        .add(QStringLiteral("manufacturer"), info.manufacturer())
        .add(QStringLiteral("serial_number"), info.serialNumber())
        .add(QStringLiteral("vid_pid"), UdevRule::usb_id(info));
    return port;
}

QString dash_if_empty(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// The rows under a header row, each column as wide as its widest cell.
QStringList aligned(const QList<QStringList> &rows)
{
    QList<int> widths;
    for (const QStringList &row : rows) {
        for (int column = 0; column < row.size(); ++column) {
            if (widths.size() <= column)
                widths << 0;
            widths[column] = qMax(widths[column], int(row.at(column).size()));
        }
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        QString line;
        for (int column = 0; column < row.size(); ++column)
            line += column + 1 < row.size() ? row.at(column).leftJustified(widths[column] + 2) : row.at(column);
        lines << line;
    }
    return lines;
}

}

QString PortsCommand::description() const
{
    return QStringLiteral(
        "Prints the serial ports a scan probes, one per line under a header row:\n"
        "its name, its description, manufacturer and serial number, and its USB\n"
        "vendor and product ids (VID:PID), \"-\" where the system tells none.\n"
        "Without --port these are the ports the system lists (without the\n"
        "built-in communications port); with --port exactly the ports named.");
}

int PortsCommand::run(const CommandContext &context)
{
    const QList<QSerialPortInfo> listed = Uart::listed_ports();
    QList<ResultRecord> ports;
    QList<QStringList> rows{{QStringLiteral("PORT"), QStringLiteral("DESCRIPTION"), QStringLiteral("MANUFACTURER"),
                             QStringLiteral("SERIAL"), QStringLiteral("VID:PID")}};
    const auto add = [&](const QString &name, const QSerialPortInfo &info, bool is_listed) {
        ports << port_record(name, info, is_listed);
        rows << QStringList{name, dash_if_empty(info.description()), dash_if_empty(info.manufacturer()),
                            dash_if_empty(info.serialNumber()), dash_if_empty(UdevRule::usb_id(info))};
    };
    if (context.named_ports.isEmpty()) {
        for (const QSerialPortInfo &info : listed)
            add(info.portName(), info, true);
    }
    for (const QString &name : context.named_ports) {
        QSerialPortInfo known;
        for (const QSerialPortInfo &info : listed) {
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
        for (const QString &line : aligned(rows))
            context.results.print_line(line);
    }
    return ExitStatus::kSuccess;
}
