#ifndef STATIONSLOT_H
#define STATIONSLOT_H

#include "process/portprobe.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

// One port of the station and the box in it, as its tile shows them.
struct StationSlot
{
    enum State {
        kWaiting,   // no box answers on the port
        kReady,     // a box is there and waits for Start (or for the records to be writable)
        kRunning,   // its worker is upgrading it
        kPassed,    // verified; stays so until the box is unplugged
        kFailed,    // stays so until the box is unplugged or retried
    };

    QString port;
    QString place;          // "USB 1-1.3", or the port's name
    State state = kWaiting;
    PortProbe box;          // what the box answered when it was found
    QString serial;
    QString model;
    QString own_version;     // the version text the box reports for itself
    QJsonObject units_before; // its units' versions when it was found
    QJsonObject units_after;  // and as its last attempt's check read them
    QString stage;          // the worker's stage while it runs ("burning", ...)
    int progress = 0;       // 0..1000
    QElapsedTimer clock;    // since its upgrade started
    QJsonObject outcome;    // the record line of its last attempt
    PortRefusal refusal;    // why a port shows no box although one may be there

    int seconds() const;
    bool has_box() const { return state != kWaiting; }
};

#endif
