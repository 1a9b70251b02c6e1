#include "proberound.h"

#include "boundedprobe.h"

#include <QTimer>

ProbeRound::ProbeRound(QObject *parent) : QObject(parent) {}

ProbeRound::~ProbeRound() = default;

// Each answer comes back on this object's thread.
void ProbeRound::start(const QStringList &ports)
{
    for (const QString &port : ports) {
        if (asking.contains(port))
            continue;
        asking.insert(port);
        probes.push_back(std::make_unique<BoundedProbe>(port));
        connect(probes.back().get(), &BoundedProbe::ended, this,
                [this, port](const PortProbe &probe) { port_done(port, probe); });
        probes.back()->start();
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
