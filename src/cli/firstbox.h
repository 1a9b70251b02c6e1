#ifndef FIRSTBOX_H
#define FIRSTBOX_H

#include "process/portprobe.h"
#include "utilities/portrefusal.h"

#include <QList>
#include <QString>
#include <QStringList>

// The box an upgrade or a burn works on: the first one in port order that
// answers when every port is asked at once.
struct FirstBox
{
    PortProbe probe;   // what its port answered
    int found = 0;     // boxes that answered, this one included
    // Ports the scan could not open: held by another program, or not this
    // user's to open. A box may be behind any of them.
    QList<PortRefusal> refused;
    // What every port answered, the silent ones and those that failed too.
    QList<PortProbe> probes;

    // False when no port answered.
    bool find(const QStringList &ports);

    QString entry() const { return probe.entry(); }
    SnCodeInfo codes() const { return probe.sn_info(); }
};

#endif
