#ifndef STATIONPICTURES_H
#define STATIONPICTURES_H

#include <QString>

// Pictures of the station window with eight simulated boxes in mixed states:
// passed, failed with a reason and hint, upgrading, and an emptied slot.
// worker: the k7q2tool that upgrades each box. 0 when saved.
int take_station_pictures(const QString &folder, int language, const QString &prefix, const QString &worker);

#endif
