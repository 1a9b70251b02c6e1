#ifndef STATIONBOARD_H
#define STATIONBOARD_H

#include "dailyyield.h"
#include "stationrecords.h"
#include "stationslot.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <vector>

class BoxWorker;
class PortWatch;
class ProbeRound;
struct PortProbe;

// The station behind the station window: one slot per port, a look at every
// idle port each second and at once when a port appears, and each box
// upgraded by a worker process of its own (k7q2tool upgrade --worker), so
// that the window never waits for a box and one box's fault never touches
// another.
//
// The slots: the named ports when there are any (exactly those), else the
// USB serial ports the system lists, up to the station's limit; ports beyond
// it are named by beyond_limit() and in a notice line of the record file. A
// slot whose port is gone and that holds no result is free for the next port.
//
// A box found in an empty slot is upgraded at once, or on start_ready()
// when the station starts on a button. A box that passed stays so while it
// answers on its port with the same serial number; one that failed stays so,
// with its reason, until another box answers there (even when its port went
// away with it). Every attempt is appended to the day's record file as it
// ends; a record that cannot be written stops every new start until the
// station is opened again, and says why.
class StationBoard : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString worker_program;        // k7q2tool
        QStringList worker_arguments;  // handed to every worker
        QString records_folder;
        QStringList named_ports;       // the slots; none: the USB serial ports
        int slot_limit = 32;
        bool start_on_button = false;
        int look_msec = 1000;
    };

    explicit StationBoard(const Options &options, QObject *parent = nullptr);
    // Stops every worker without a word: nothing is emitted from here on.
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
    int slot_limit() const { return options.slot_limit; }
    // Ports with no slot left for them: their boxes are not upgraded.
    QStringList beyond_limit() const { return beyond; }
    QString records_file() const { return records.today_file(); }
    // Non-empty once a record could not be written: nothing new starts.
    QString record_problem() const { return record_error; }
    const DailyYield &yield() const { return day; }

signals:
    void slot_added(int index);
    void slot_changed(int index);
    void counts_changed();
    void beyond_limit_changed();
    void records_stopped(const QString &reason);
    // A record line was written whole to this day file.
    void record_kept(const QString &file);
    void idle();

private:
    void look_for_boxes();
    void look_soon();
    void look_ended();
    QStringList slot_ports() const;
    void note_ports(const QStringList &ports);
    void take_slot(const QString &port);
    void port_vanished(const QString &port);
    void take_probe(const PortProbe &probe);
    void start_slot(int index);
    void launch_worker(int index);
    void worker_finished(BoxWorker *worker, int index, const QJsonObject &outcome);
    void keep_record(const QJsonObject &outcome);
    void stop_records();
    int index_of(const QString &port) const;

    Options options;
    StationRecords records;
    DailyYield day;
    QString record_error;
    std::vector<StationSlot> slot_list;
    std::vector<BoxWorker *> workers;
    QStringList beyond;
    PortWatch *watch;
    ProbeRound *look = nullptr;
    // Slots started while the look held their port: their worker starts
    // when the look lets the port go.
    QSet<QString> starts_after_look;
    QTimer next_look;
    bool look_again = false;
    bool cancelling = false;
};

#endif
