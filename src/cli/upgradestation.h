#ifndef UPGRADESTATION_H
#define UPGRADESTATION_H

#include "utilities/portrefusal.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

class BoxWorker;
class PortWatch;
class QEventLoop;
class RecordFile;
class RecordsOutbox;
class ResultPrinter;
class StationLines;
struct PortProbe;

// Many boxes at once: `upgrade --all` upgrades every box one look at the
// ports finds, `upgrade --watch` (station mode) keeps looking and upgrades
// each box as it appears, until Ctrl-C. Every box gets a worker of its own
// (BoxWorker) running the window's upgrade flow, so that one box's failure
// never stops another. A line per box as it ends, a record line per box
// when asked, and a summary at the end.
//
// A box is known by its serial number (by its port when it reports none).
// It is upgraded once while it stays plugged in: a box that is being
// upgraded, or was upgraded and still answers on some port, is passed over,
// even when it comes back under another port name after its reboot. A box
// whose port goes away (PortWatch tells at once) or that no longer answers
// is forgotten, so that plugging it in again upgrades it again; so is a box
// whose upgrade failed because its port went away before it took the
// package, which is upgraded again as soon as it is back.
//
// A named port where no box answers is told once, and listed in the
// summary: the run did not upgrade every box it was told of.
class UpgradeStation : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QStringList named_ports;        // --port: only these; empty: every listed port, listed anew each look
        bool watch = false;             // keep looking until interrupted
        QStringList worker_arguments;   // handed to every worker (--config, --log)
        RecordFile *record = nullptr;   // --record, open; null when not asked for
        RecordsOutbox *outbox = nullptr;   // ships the --record file to [records] database=; null: none
        int quiet_word_msec = 10000;       // off a terminal, the longest a running box goes unmentioned
    };

    // progress_stream: where the station shows what it does (StationLines); null shows nothing.
    UpgradeStation(const Options &options, ResultPrinter &results, FILE *progress_stream);
    ~UpgradeStation() override;

    // Runs until every box found was upgraded (--all), or until interrupted
    // and every running upgrade has ended (--watch). One of the ExitStatus values.
    int run();

    // Ends the station as Ctrl-C does: nothing new starts, running upgrades finish.
    void stop();

    static constexpr int kLookAgainMsec = 1000;

private:
    void look_for_boxes();
    void look_soon();
    void take_probes(const QList<PortProbe> &probes, int look);
    void forget_port(const QString &port);
    void note_refusal(const PortProbe &probe);
    void note_silence(const PortProbe &probe);
    bool count_outcome(const QJsonObject &outcome);
    bool upgrade_again(const BoxWorker &worker, const QJsonObject &outcome) const;
    int exit_status() const;
    void print_summary(int boxes);
    void watch_outbox();
    QStringList silent_ports() const;
    void start_worker(const PortProbe &box, const QString &key);
    void worker_finished(BoxWorker *worker, const QJsonObject &outcome);
    void warn(const QString &text);
    void end_when_done();
    QStringList ports_to_probe() const;
    static QString key_of(const PortProbe &box);

    Options options;
    ResultPrinter &results;
    std::unique_ptr<StationLines> lines;
    std::vector<std::unique_ptr<BoxWorker>> workers;         // running
    std::vector<std::unique_ptr<BoxWorker>> ended_workers;
    QSet<QString> running_keys;
    QHash<QString, int> done_keys;   // the box, and the look under way when its upgrade ended
    QHash<QString, QString> done_ports;   // the box, and the port it was last seen on
    QSet<QString> vanished_ports;    // ports of running workers that went away meanwhile
    QSet<QString> answered_ports;    // ports where a box answered at some look
    QSet<QString> told_silent;       // present ports without a box, told once
    std::unique_ptr<PortWatch> port_watch;   // --watch: ports as they come and go
    bool looking = false;
    bool look_pending = false;
    int unrecorded = 0;
    QMap<QString, PortRefusal> refusals;   // ports the last look could not open
    int looks = 0;
    QTimer next_look;
    QEventLoop *loop = nullptr;
    QElapsedTimer clock;
    int verified = 0;
    int failed = 0;
    int firmware_refused = 0;
    bool stopping = false;
};

#endif
