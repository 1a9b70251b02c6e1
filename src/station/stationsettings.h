#ifndef STATIONSETTINGS_H
#define STATIONSETTINGS_H

#include <QString>
#include <QStringList>

// The group [station] of the settings file, which sets up a production line:
//   start=1            the window opens as the station (also `--station`)
//   locked=1           station only: no configuration choice, no direct burn,
//                      no way back to the single-box panel (implies start)
//   start_on_button=1  boxes wait for the Start button instead of starting at once
//   expected=8         how many boxes the line plugs in; fewer present is warned of
//   ports=A,B,...      the station's slots, exactly these ports (also `--port`);
//                      without names, the USB serial ports the system lists
//   slots=32           the most slots; a port beyond them is named in red and in
//                      the log, never passed over in silence
//   records=FOLDER     where the day's record files go (default: the per-user
//                      state folder's k7q2-upgrader/records)
// and, of the group [records], database= (the plant's records database, to
// which the station ships every record after writing it; empty: none).
struct StationSettings
{
    static constexpr int kDefaultSlots = 32;

    bool start = false;
    bool locked = false;
    bool start_on_button = false;
    int expected = 0;
    int slot_limit = kDefaultSlots;
    QStringList named_ports;
    QString records_folder;
    QString records_database;

    // From the settings file; `--station` among the program's arguments also
    // starts it, and its `--port` names come before those of the file.
    static StationSettings load(const QStringList &arguments = QStringList());
    static QString default_records_folder();
};

#endif
