#include "portwatch.h"

#include "utilities/logentry.h"
#include "utilities/uart.h"

namespace {

// Changes come in bursts (a device node, then its links; a USB device, then
// its interfaces); one look after the burst sees them all.
constexpr int kSettleMsec = 20;

}

PortWatch::PortWatch(const QStringList &named_ports, QObject *parent)
    : QObject(parent), named(named_ports), changes(named_ports)
{
    settle.setSingleShot(true);
    settle.setInterval(kSettleMsec);
    connect(&settle, &QTimer::timeout, this, &PortWatch::look);
    connect(&changes, &PortChanges::changed, &settle, QOverload<>::of(&QTimer::start));
    connect(&poll, &QTimer::timeout, this, &PortWatch::look);
}

void PortWatch::start()
{
    present = ports_now();
    listen();
}

QStringList PortWatch::present_ports() const
{
    QStringList ports;
    for (const QString &port : named.isEmpty() ? Uart::present_port_names() : named) {
        if (present.contains(port))
            ports << port;
    }
    return ports;
}

// While the system reports every change, a backstop look (where the system
// wants one) is all the looking there is; otherwise the ports are looked at
// regularly, and the system asked again after each look.
void PortWatch::listen()
{
    reported = changes.listen();
    if (reported) {
        poll.setInterval(PortChanges::kBackstopMsec);
        if (PortChanges::kBackstopMsec > 0)
            poll.start();
        else
            poll.stop();
    } else if (!poll.isActive() || poll.interval() != kPollMsec) {
        LOG_ENTRY() << "ports looked at every" << kPollMsec << "ms, no change reports for:" << changes.unreported();
        poll.setInterval(kPollMsec);
        poll.start();
    }
}

void PortWatch::look()
{
    const QSet<QString> now = ports_now();
    for (const QString &port : present) {
        if (!now.contains(port))
            emit port_vanished(port);
    }
    const QSet<QString> before = present;
    present = now;
    for (const QString &port : now) {
        if (!before.contains(port))
            emit port_appeared(port);
    }
    if (!reported)
        listen();
}

QSet<QString> PortWatch::ports_now() const
{
    if (!named.isEmpty())
        return PortChanges::present(named);
    QSet<QString> ports;
    for (const QString &port : Uart::present_port_names())
        ports.insert(port);
    return ports;
}
