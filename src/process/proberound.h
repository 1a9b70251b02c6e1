#ifndef PROBEROUND_H
#define PROBEROUND_H

#include "process/portprobe.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

class BoundedProbe;

// One look at a set of ports: every port is asked who is there at the same
// time, each on a thread of its own, and the thread that started the look
// goes on with its events meanwhile. Each port's answer comes back to that
// thread as a queued signal, then finished() once every port has answered.
// A look whose owner goes away while ports are still being asked says
// nothing more and waits for nothing: each probe's thread owns its port and
// ends on its own. A port whose probe does not end by its deadline is
// answered as one that hangs.
class ProbeRound : public QObject
{
    Q_OBJECT

public:
    explicit ProbeRound(QObject *parent = nullptr);
    ~ProbeRound() override;

    // Starts asking; finished() follows on the next turn of the event loop
    // when there is no port to ask.
    void start(const QStringList &ports);
    // Whether this port is still being asked (its port is held by the look).
    bool is_asking(const QString &port) const { return asking.contains(port); }
    bool is_done() const { return asking.isEmpty(); }

signals:
    void probed(const PortProbe &probe);
    void finished();

private:
    void port_done(const QString &port, const PortProbe &probe);

    std::vector<std::unique_ptr<BoundedProbe>> probes;
    QSet<QString> asking;
};

#endif
