#ifndef WORKERPROCESSES_H
#define WORKERPROCESSES_H

#include <QString>
#include <QStringList>

class QProcess;

// How a station's worker processes relate to the station, the one part of
// the station that each system does its own way. A worker upgrades one box
// and must not die of the operator's Ctrl-C (the station decides when to
// stop), yet must not outlive a station that is gone.
class WorkerProcesses
{
public:
    // Starts `program` with `arguments` as a worker of this station: stop
    // requests sent to the station's terminal cannot reach it before it has
    // shielded itself, and it ends when the station ends, however that ends.
    static void start(QProcess &process, const QString &program, const QStringList &arguments);

    // Called first thing in a worker: from now on Ctrl-C, a termination
    // request or a closed terminal do not end it; only its box's end does.
    static void shield_worker();
};

#endif
