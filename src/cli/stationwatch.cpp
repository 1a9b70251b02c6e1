#include "stationwatch.h"

#include <QSocketNotifier>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

StationWatch::StationWatch(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
#ifdef Q_OS_UNIX
    // A station that died before the line above is seen here: its end of
    // the input is already closed.
    notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &StationWatch::read_input);
#endif
}

void StationWatch::read_input()
{
#ifdef Q_OS_UNIX
    char bytes[64];
    if (::read(STDIN_FILENO, bytes, sizeof bytes) > 0)
        return;
    notifier->setEnabled(false);
    emit station_gone();
#endif
}
