#include "proberound.h"

#include "devicecheck.h"

#include <QThread>
#include <QTimer>

ProbeRound::ProbeRound(QObject *parent) : QObject(parent) {}

ProbeRound::~ProbeRound()
{
    for (const auto &thread : threads) {
        thread->disconnect(this);
        thread->wait();
    }
}

// Each thread leaves its answer in a place of its own; the answer is read
// on this object's thread once the thread has finished, so nothing is shared
// while a probe runs.
void ProbeRound::start(const QStringList &ports)
{
    for (const QString &port : ports) {
        if (asking.contains(port))
            continue;
        asking.insert(port);
        auto answer = std::make_shared<PortProbe>();
        threads.emplace_back(QThread::create([answer, port] { *answer = DeviceCheck::probe_port(port); }));
        connect(threads.back().get(), &QThread::finished, this,
                [this, port, answer] { port_done(port, *answer); }, Qt::QueuedConnection);
        threads.back()->start();
    }
    if (asking.isEmpty())
        QTimer::singleShot(0, this, &ProbeRound::finished);
}

void ProbeRound::port_done(const QString &port, const PortProbe &probe)
{
    asking.remove(port);
    emit probed(probe);
    if (asking.isEmpty())
        emit finished();
}
