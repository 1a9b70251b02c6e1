#ifndef FIRSTBOX_H
#define FIRSTBOX_H

#include "process/devicerecords.h"
#include "utilities/portrefusal.h"

#include <QList>
#include <QString>

// The box an upgrade or a burn works on: the first one a scan finds, as the
// window takes the first entry of its refresh.
struct FirstBox
{
    QString entry;       // "port : version"
    SnCodeInfo codes{};  // its serial-number code record
    // Ports the scan could not open: held by another program, or not this
    // user's to open. A box may be behind any of them.
    QList<PortRefusal> refused;

    // False when no port answered.
    bool find();
};

#endif
