#ifndef STATIONBOARD_H
#define STATIONBOARD_H

#include "dailyyield.h"
#include "stationrecords.h"
#include "stationslot.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <vector>

class BoxWorker;
struct PortProbe;

// The station behind the station window: one slot per port (up to 16), a
// look at every idle port each second, and each box upgraded by a worker
// process of its own (k7q2tool upgrade --worker), so that the window never
// waits for a box and one box's fault never touches another.
//
// A box found in an empty slot is upgraded at once, or on start_ready()
// when the station starts on a button. A box that passed or failed stays so
// while it answers on its port with the same serial number; a box that no
// longer answers empties its slot, and one plugged in again is upgraded
// again. Every attempt is appended to the day's record file as it ends; a
// record that cannot be written stops every new start until the station is
// opened again, and says why.
class StationBoard : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString worker_program;        // k7q2tool
        QStringList worker_arguments;  // handed to every worker
        QString records_folder;
        bool start_on_button = false;
        int look_msec = 1000;
    };

    explicit StationBoard(const Options &options, QObject *parent = nullptr);
    ~StationBoard() override;

    // Starts looking for boxes.
    void begin();
    // Starts every box that waits for the Start button.
    void start_ready();
    // Upgrades the failed box of this slot again; false when it is not failed.
    bool retry(int index);
    // Stops every running worker now (the window is closing); each attempt is
    // recorded as stopped, and idle() follows once the last has ended.
    void cancel_all(const QString &reason);

    const std::vector<StationSlot> &station_slots() const { return slot_list; }
    int running() const;
    int present() const;
    bool starts_on_button() const { return options.start_on_button; }
    QString records_file() const { return records.today_file(); }
    // Non-empty once a record could not be written: nothing new starts.
    QString record_problem() const { return record_error; }
    const DailyYield &yield() const { return day; }

signals:
    void slot_added(int index);
    void slot_changed(int index);
    void counts_changed();
    void records_stopped(const QString &reason);
    void idle();

private:
    void look_for_boxes();
    void note_ports(const QStringList &ports);
    void take_probe(const PortProbe &probe);
    void start_slot(int index);
    void worker_finished(BoxWorker *worker, int index, const QJsonObject &outcome);
    void keep_record(const QJsonObject &outcome);
    int index_of(const QString &port) const;
    static QString box_version(const QJsonObject &units);

    Options options;
    StationRecords records;
    DailyYield day;
    QString record_error;
    std::vector<StationSlot> slot_list;
    std::vector<BoxWorker *> workers;
    QTimer next_look;
    bool looking = false;
    bool cancelling = false;
};

#endif
