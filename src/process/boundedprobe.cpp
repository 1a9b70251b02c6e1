#include "boundedprobe.h"

#include "communication.h"
#include "devicecheck.h"
#include "utilities/logentry.h"
#include "utilities/uart.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QSet>
#include <mutex>
#include <thread>

namespace {

// Time past both question windows for the close and the thread's own start.
constexpr int kDeadlineMarginMsec = 1000;

// The ports whose probe was given up and has not ended yet. Never destroyed:
// such a probe may end while the program exits.
struct HangingPorts
{
    std::mutex lock;
    QSet<QString> ports;
};

HangingPorts &hanging_ports()
{
    static HangingPorts *const all = new HangingPorts;
    return *all;
}

bool is_still_hanging(const QString &port)
{
    HangingPorts &hanging = hanging_ports();
    const std::lock_guard<std::mutex> held(hanging.lock);
    return hanging.ports.contains(port);
}

}

// What the probe's thread and this object share, under its lock. The thread
// holds it as long as it runs; the object lets go of it when it gives up.
struct BoundedProbe::Shared
{
    std::mutex lock;
    BoundedProbe *owner = nullptr;
    Communication *asking = nullptr;
    bool stop_asked = false;
    bool given_up = false;
    // The answer, handed over under the lock: what crosses the event queue
    // is only the call that collects it.
    bool answered = false;
    PortProbe answer;
};

BoundedProbe::BoundedProbe(const QString &port, QObject *parent)
    : QObject(parent), port_name(port), shared(std::make_shared<Shared>())
{
    shared->owner = this;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, &BoundedProbe::give_up);
}

BoundedProbe::~BoundedProbe()
{
    const std::lock_guard<std::mutex> held(shared->lock);
    shared->owner = nullptr;
}

int BoundedProbe::deadline_msec()
{
    return Uart::kOpenDeadlineMsec + 2 * DeviceCheck::kProbeWindowMsec + kDeadlineMarginMsec;
}

// A port whose earlier probe still hangs is not asked again: it is answered
// so at once, as the open trial answers a port whose open still hangs.
void BoundedProbe::start()
{
    if (is_still_hanging(port_name)) {
        QMetaObject::invokeMethod(this, &BoundedProbe::give_up, Qt::QueuedConnection);
        return;
    }
    deadline.start(deadline_msec());
    std::thread([state = shared, port = port_name] {
        // A thread Qt did not start gets its event dispatcher with its first
        // event loop, and the port's notifiers need one before the port opens.
        const QEventLoop dispatching;
        const PortProbe probe = DeviceCheck::probe_port(port, [&state](Communication *link) {
            const std::lock_guard<std::mutex> held(state->lock);
            state->asking = link;
            if (link && state->stop_asked)
                link->stop();
        });
        const std::lock_guard<std::mutex> held(state->lock);
        if (state->given_up) {
            HangingPorts &hanging = hanging_ports();
            const std::lock_guard<std::mutex> listed(hanging.lock);
            hanging.ports.remove(port);
        }
        state->answer = probe;
        state->answered = true;
        if (BoundedProbe *const owner = state->owner)
            QMetaObject::invokeMethod(owner, "collect", Qt::QueuedConnection);
    }).detach();
}

// The link lives on the probe's thread: it is stopped there, and a stop
// posted to it goes with it when it ends first.
void BoundedProbe::stop()
{
    const std::lock_guard<std::mutex> held(shared->lock);
    shared->stop_asked = true;
    if (Communication *const link = shared->asking)
        QMetaObject::invokeMethod(link, [link] { link->stop(); }, Qt::QueuedConnection);
}

void BoundedProbe::collect()
{
    PortProbe probe;
    {
        const std::lock_guard<std::mutex> held(shared->lock);
        if (!shared->answered)
            return;
        probe = shared->answer;
    }
    finish(probe);
}

void BoundedProbe::finish(const PortProbe &probe)
{
    if (over)
        return;
    over = true;
    deadline.stop();
    emit ended(probe);
}

void BoundedProbe::give_up()
{
    if (over)
        return;
    {
        const std::lock_guard<std::mutex> held(shared->lock);
        shared->owner = nullptr;
        shared->given_up = true;
        HangingPorts &hanging = hanging_ports();
        const std::lock_guard<std::mutex> listed(hanging.lock);
        hanging.ports.insert(port_name);
    }
    over = true;
    PortProbe probe;
    probe.port = port_name;
    probe.port_error = QStringLiteral("its probe did not end within %1 s").arg(deadline_msec() / 1000);
    probe.refusal = PortRefusal(PortRefusal::kHangs, port_name, probe.port_error);
    LOG_ENTRY() << "DeviceCheck: port given up:" << probe.refusal.text();
    emit ended(probe);
}
