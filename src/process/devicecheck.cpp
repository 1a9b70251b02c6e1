#include "devicecheck.h"

#include "communication.h"
#include "logentry.h"
#include "protocol.h"
#include "utilities/uart.h"

#include <QFileInfo>

namespace {

// How long a port may take to give a usable version reply, and again to give
// its serial-number codes.
constexpr int kProbeWindowMsec = 1000;

constexpr quint8 kDataBits = 8;
const char kParity[] = "N";
constexpr quint8 kStopBits = 1;

const char kEntrySeparator[] = " : ";
constexpr int kDisplayVersionLength = 8;
// Bytes of the reply taken from its first "V" on, before the display cut.
constexpr int kRawVersionLength = 9;

// On macOS every serial device appears twice: "cu.<name>" to call out and
// "tty.<name>" to wait for a call in; only the first is usable here.
const char kCallInPrefix[] = "tty.";

QString record_text(const char *field, int size)
{
    return QString::fromUtf8(field, int(qstrnlen(field, uint(size))));
}

}

DeviceCheck::DeviceCheck(QObject *parent) : QObject(parent) {}

QStringList DeviceCheck::check_K7Q2_devices()
{
    entries.clear();
    ports.clear();
    device_infos.clear();
    sn_infos.clear();
    refused_ports.clear();

    ports = Uart::get_uart_list();
    if (ports.isEmpty())
        LOG_ENTRY() << "DeviceCheck::DeviceCheck: no comport detect";
    else
        LOG_ENTRY() << "DeviceCheck::DeviceCheck: comport detect is" << ports;

    for (const QString &port : qAsConst(ports))
        probe_port(port);
    return entries;
}

void DeviceCheck::probe_port(const QString &port)
{
    probe_timeout.set_time_out_msec(kProbeWindowMsec);
    Uart uart(port, Protocol::kBaudRate, kDataBits, QLatin1String(kParity), kStopBits);
    if (uart.open_refusal().is_refused()) {
        LOG_ENTRY() << "DeviceCheck: port not probed:" << uart.open_refusal().text();
        refused_ports.append(uart.open_refusal());
        return;
    }
    while (!probe_timeout.is_time_out()) {
        Communication link(&uart);
        const QByteArray version = link.run_get_version();
        if (version.isEmpty())
            continue;
        QString display;
        if (!formate_ver_str(raw_version_text(version), display))
            continue;
        if (is_call_in_twin(port))
            continue;

        // Consecutive ports that show the same version are taken for one box
        // seen twice; only the first is recorded.
        const bool recorded = entries.isEmpty() || !entries.last().contains(display);
        if (recorded)
            record_device(port, display, version);

        QByteArray codes = link.run_get_sn_code();
        LOG_ENTRY() << "fresh sn raw 233 = " << codes.toHex() << "sn size =" << codes.size() << "ver info szie="
                    << int(sizeof(SnCodeInfo));
        probe_timeout.set_time_out_msec(kProbeWindowMsec);
        while (codes.isEmpty() && !probe_timeout.is_time_out())
            codes = link.run_get_sn_code();

        if (recorded)
            sn_infos.append(record_from_bytes<SnCodeInfo>(codes));
        break;
    }
}

void DeviceCheck::record_device(const QString &port, const QString &display, const QByteArray &version)
{
    entries.append(port + QLatin1String(kEntrySeparator) + display);
    const DeviceInfo info = record_from_bytes<DeviceInfo>(version);
    LOG_ENTRY() << "ver=" << version << "dev info ver:" << record_text(info.version, sizeof info.version)
                << "dev info sn:" << record_text(info.serial, sizeof info.serial);
    device_infos.append(info);
}

QString DeviceCheck::raw_version_text(const QByteArray &version)
{
    const int v_at = version.indexOf('V');
    QByteArray text = v_at >= 0 ? version.mid(v_at, kRawVersionLength) : version.left(kDisplayVersionLength);
    const int nul_at = text.indexOf('\0');
    if (nul_at >= 0)
        text.truncate(nul_at);
    return QString::fromUtf8(text);
}

bool DeviceCheck::is_call_in_twin(const QString &port)
{
    return QFileInfo(port).fileName().startsWith(QLatin1String(kCallInPrefix));
}

bool DeviceCheck::formate_ver_str(const QString &raw, QString &display)
{
    display.clear();
    const int v_at = raw.indexOf(QLatin1Char('V'));
    if (v_at < 0) {
        LOG_ENTRY() << "indexOf V = " << v_at << " o0rigin = " << raw;
        return false;
    }
    if (v_at < kDisplayVersionLength)
        display.append(raw.mid(v_at, kDisplayVersionLength - v_at));
    LOG_ENTRY() << "formate str = " << display;
    return true;
}

QList<DeviceInfo> DeviceCheck::get_dev_info_list() const
{
    return device_infos;
}

QList<SnCodeInfo> DeviceCheck::get_sn_info_list() const
{
    return sn_infos;
}
