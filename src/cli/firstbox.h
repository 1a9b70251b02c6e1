#ifndef FIRSTBOX_H
#define FIRSTBOX_H

#include "process/portprobe.h"
#include "utilities/portrefusal.h"

#include <QList>
#include <QString>
#include <QStringList>

struct CommandContext;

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
    // find() on the ports of the command line, said on the progress line.
    // When no box answers, prints why as the failure of `command` (the ports
    // it could not open, or `no_box_text`) and gives the exit status; 0 when
    // a box answered.
    int find_or_report(const CommandContext &context, const QString &command, const QString &no_box_text);

    QString entry() const { return probe.entry(); }
    SnCodeInfo codes() const { return probe.sn_info(); }
};

#endif
