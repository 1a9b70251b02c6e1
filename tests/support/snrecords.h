#ifndef SNRECORDS_H
#define SNRECORDS_H

#include "process/devicerecords.h"

#include <QVector>
#include <QtGlobal>

// Serial-number code records built in memory, for tests of the decisions
// taken on what the box reports about its units.
namespace SnRecords {

using Version = QVector<int>;

// Writes a unit's four version bytes; missing components read as 0.
void put(quint8 *bytes, const Version &version);
// Every unit and module absent: tests switch on what they need.
SnCodeInfo empty_record();
// TX1 and TX2 at v1.1.0.7, RX at v1.2.0.7, their radio modules at v1.0.6.6,
// all three units present.
SnCodeInfo upgraded_record();

}

#endif
