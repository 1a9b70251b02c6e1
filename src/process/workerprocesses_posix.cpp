#include "workerprocesses.h"

#include <QProcess>
#include <csignal>
#include <pthread.h>

namespace {

// Signals a child must not die of before it had a chance to ignore them.
sigset_t stop_signals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}

void WorkerProcesses::start(QProcess &process, const QString &program, const QStringList &arguments)
{
    // The child is forked with the stop signals blocked, which it inherits,
    // so that none of them can reach it before it ignores them for good.
    const sigset_t blocked = stop_signals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    process.start(program, arguments);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void WorkerProcesses::shield_worker()
{
    // A station gone leaves nobody to read, but the box still gets its whole
    // upgrade.
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(number, SIG_IGN);
}
