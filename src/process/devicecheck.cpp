#include "devicecheck.h"

#include "boundedprobe.h"
#include "communication.h"
#include "utilities/logentry.h"
#include "protocol.h"
#include "utilities/timeout.h"
#include "utilities/uart.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>
#include <memory>
#include <vector>

namespace {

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
        LOG_ENTRY().noquote() << "DeviceCheck::DeviceCheck: comport detect is" << logentry::quoted_list(ports);

    for (const QString &port : qAsConst(ports)) {
        if (stopped) {
            LOG_ENTRY() << "DeviceCheck: stopped before" << port;
            break;
        }
        const PortProbe probe = probe_within_deadline(port);
        if (probe.refusal.is_refused())
            refused_ports.append(probe.refusal);
        // Consecutive ports that show the same version are taken for one box
        // seen twice; only the first is recorded.
        if (probe.answered && (entries.isEmpty() || !entries.last().contains(probe.display)))
            record_device(probe);
    }
    return entries;
}

void DeviceCheck::stop()
{
    stopped = true;
    if (asking)
        asking->stop();
}

// The probe runs on a thread of its own while this one waits in its event
// loop, so that a port whose write or close never returns holds up nothing.
PortProbe DeviceCheck::probe_within_deadline(const QString &port)
{
    BoundedProbe bounded(port);
    PortProbe probe;
    QEventLoop ended;
    connect(&bounded, &BoundedProbe::ended, &ended, [&probe, &ended](const PortProbe &answer) {
        probe = answer;
        ended.quit();
    });
    asking = &bounded;
    const auto forget = qScopeGuard([this] { asking = nullptr; });
    bounded.start();
    ended.exec();
    return probe;
}

PortProbe DeviceCheck::probe_port(const QString &port, const std::function<void(Communication *)> &asking)
{
    PortProbe probe;
    probe.port = port;
    Communication link(std::make_unique<Uart>(port));
    if (asking)
        asking(&link);
    const auto forget = qScopeGuard([&asking] {
        if (asking)
            asking(nullptr);
    });
    probe.refusal = link.port()->open_refusal();
    probe.port_error = link.port()->last_error_text();
    if (probe.refusal.is_refused()) {
        LOG_ENTRY() << "DeviceCheck: port not probed:" << probe.refusal.text();
        return probe;
    }
    if (ask_version(link, probe) && !is_call_in_twin(port)) {
        probe.answered = true;
        probe.sn_reply = ask_codes(link);
    }
    probe.port_error = link.port()->last_error_text();
    return probe;
}

// True when the port gave a reply that reads as a version within the probe
// window; a reply that does not is asked again at the query's own pace.
bool DeviceCheck::ask_version(Communication &link, PortProbe &probe)
{
    TimeOut window;
    window.set_time_out_msec(kProbeWindowMsec);
    while (!window.is_time_out() && link.is_port_open()) {
        const QByteArray version = link.run_get_version();
        if (version.isEmpty())
            continue;
        if (format_ver_str(raw_version_text(version), probe.display)) {
            probe.version_reply = version;
            return true;
        }
        Communication::delay_msec(Protocol::kQueryResendEveryMsec);
    }
    return false;
}

// A box that gave its version is asked for its codes however long that takes.
QByteArray DeviceCheck::ask_codes(Communication &link)
{
    QByteArray codes = link.run_get_sn_code();
    LOG_ENTRY() << "fresh sn raw 233 = " << codes.toHex() << "sn size =" << codes.size() << "ver info szie="
                << int(sizeof(SnCodeInfo));
    TimeOut window;
    window.set_time_out_msec(kProbeWindowMsec);
    while (codes.isEmpty() && !window.is_time_out() && link.is_port_open())
        codes = link.run_get_sn_code();
    return codes;
}

// One bounded probe per port, each on a thread of its own running its probe
// in an event loop of its own, while this thread waits in its event loop for
// the last of them to end or be given up. Threads rather than child
// processes: a probe is a second of serial I/O that cannot crash on its own,
// and what it touches is safe from threads: the log sink serialises its
// messages under its lock, each probe has its own link (port and frame
// decoder) and deadline, and the list of named ports and the settings are
// not read here. Each answer comes back on this thread.
QList<PortProbe> DeviceCheck::probe_at_once(const QStringList &ports)
{
    QList<PortProbe> probes;
    std::vector<std::unique_ptr<BoundedProbe>> bounded;
    QEventLoop all_done;
    int running = ports.size();
    for (int i = 0; i < ports.size(); ++i) {
        probes.append(PortProbe());
        bounded.push_back(std::make_unique<BoundedProbe>(ports.at(i)));
        connect(bounded.back().get(), &BoundedProbe::ended, &all_done,
                [&probes, i, &running, &all_done](const PortProbe &probe) {
                    probes[i] = probe;
                    if (--running == 0)
                        all_done.quit();
                });
        bounded.back()->start();
    }
    if (running > 0)
        all_done.exec();
    return probes;
}

void DeviceCheck::record_device(const PortProbe &probe)
{
    entries.append(probe.entry());
    const DeviceInfo info = probe.device_info();
    LOG_ENTRY() << "ver=" << probe.version_reply << "dev info ver:" << record_text(info.version, sizeof info.version)
                << "dev info sn:" << record_text(info.serial, sizeof info.serial);
    device_infos.append(info);
    sn_infos.append(probe.sn_info());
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

bool DeviceCheck::format_ver_str(const QString &raw, QString &display)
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

FoundBoxes DeviceCheck::find_boxes()
{
    FoundBoxes found;
    found.entries = check_K7Q2_devices();
    found.ids = device_infos;
    found.records = sn_infos;
    return found;
}

QList<DeviceInfo> DeviceCheck::get_dev_info_list() const
{
    return device_infos;
}

QList<SnCodeInfo> DeviceCheck::get_sn_info_list() const
{
    return sn_infos;
}
