#include "upgradestation.h"

#include "process/boxoutcome.h"
#include "process/boxworker.h"
#include "process/devicereport.h"
#include "exitstatus.h"
#include "interruptwatch.h"
#include "process/devicecheck.h"
#include "process/portwatch.h"
#include "process/recordfile.h"
#include "records/recordsoutbox.h"
#include "utilities/terminaltext.h"
#include "resultprinter.h"
#include "stationlines.h"
#include "process/resultrecord.h"
#include "utilities/uart.h"

#include <QEventLoop>
#include <QJsonArray>

UpgradeStation::UpgradeStation(const Options &options, ResultPrinter &results, FILE *progress_stream)
    : options(options),
      results(results),
      lines(std::make_unique<StationLines>(progress_stream, options.quiet_word_msec))
{
    next_look.setSingleShot(true);
    connect(&next_look, &QTimer::timeout, this, &UpgradeStation::look_for_boxes);
    watch_outbox();
    // What an earlier run left unshipped goes first.
    if (options.outbox)
        options.outbox->record_written(options.record->path());
}

UpgradeStation::~UpgradeStation() = default;

int UpgradeStation::run()
{
    clock.start();
    InterruptWatch interrupts;
    connect(&interrupts, &InterruptWatch::interrupted, this, &UpgradeStation::stop);
    if (options.watch) {
        lines->event(QStringLiteral("station: upgrading every box that appears; Ctrl-C ends it once the running "
                                    "upgrades have finished"));
        port_watch = std::make_unique<PortWatch>(options.named_ports);
        connect(port_watch.get(), &PortWatch::port_appeared, this, &UpgradeStation::look_soon);
        connect(port_watch.get(), &PortWatch::port_vanished, this, &UpgradeStation::forget_port);
        port_watch->start();
    }

    QEventLoop station_loop;
    loop = &station_loop;
    look_for_boxes();
    if (!workers.empty() || (options.watch && !stopping))
        station_loop.exec();
    loop = nullptr;

    const int boxes = verified + failed;
    if (boxes == 0 && !refusals.isEmpty()) {
        results.print_refusals(QStringLiteral("upgrade"), refusals.values());
        return ExitStatus::kPortRefused;
    }
    if (boxes == 0) {
        results.print_failure(QStringLiteral("upgrade"), QStringLiteral("discovery"), QStringLiteral("no-box"),
                              stopping ? QStringLiteral("stopped before any box was upgraded")
                                       : QStringLiteral("no box answered"),
                              stopping ? FailureHelp() : FailureHelp::of(FailureHelp::kNoBoxAnswered));
        return ExitStatus::kNoBox;
    }
    print_summary(boxes);
    return exit_status();
}

// The summary counts what the lines before it said: a box is verified only
// when it verified and, with --record, its record was written.
void UpgradeStation::print_summary(int boxes)
{
    const QStringList silent = silent_ports();
    ResultRecord summary;
    summary.add(QStringLiteral("boxes"), boxes)
        .add(QStringLiteral("verified"), verified)
        .add(QStringLiteral("failed"), failed);
    if (options.record)
        summary.add(QStringLiteral("unrecorded"), unrecorded);
    int not_shipped = 0;
    if (options.outbox) {
        options.outbox->settle();
        not_shipped = options.outbox->not_yet_shipped();
        summary.add(QStringLiteral("not_in_database"), not_shipped);
    }
    summary.add(QStringLiteral("silent_ports"), QJsonArray::fromStringList(silent))
        .add(QStringLiteral("seconds"), qRound(clock.elapsed() / 100.0) / 10.0);
    if (results.is_json()) {
        ResultRecord line;
        line.add_record(QStringLiteral("summary"), summary);
        results.print_json_line(line.to_json());
        return;
    }
    QString text = QStringLiteral("%1 box(es): %2 verified, %3 failed").arg(boxes).arg(verified).arg(failed);
    if (unrecorded > 0)
        text += QStringLiteral(" (%1 without a record)").arg(unrecorded);
    if (not_shipped > 0)
        text += QStringLiteral("; %1 records not yet in the database").arg(not_shipped);
    if (!silent.isEmpty())
        text += QStringLiteral("; no box answered on %1").arg(silent.join(QStringLiteral(", ")));
    results.print_line(text);
}

// Told once per outage on standard error; the upgrades go on meanwhile and
// the records wait in the file.
void UpgradeStation::watch_outbox()
{
    if (!options.outbox)
        return;
    const QString file = options.record->path();
    connect(options.outbox, &RecordsOutbox::trouble, this, [this, file](RecordsOutbox::Trouble trouble,
                                                                        const QString &what) {
        const QString state = trouble == RecordsOutbox::Trouble::kAway ? QStringLiteral("away")
                                                                      : QStringLiteral("refusing the records");
        warn(QStringLiteral("records database %1: %2; the records wait in %3 and are shipped when it can take them")
                 .arg(state, what, file));
    });
    connect(options.outbox, &RecordsOutbox::back, this,
            [this] { warn(QStringLiteral("records database back: the waiting records are shipped")); });
}

int UpgradeStation::exit_status() const
{
    // When every failure was a refused firmware set, the set is what to mend.
    if (failed > 0)
        return firmware_refused == failed && unrecorded == 0 ? ExitStatus::kFirmwareRefused : ExitStatus::kFailed;
    return silent_ports().isEmpty() ? ExitStatus::kSuccess : ExitStatus::kNoBox;
}

// The named ports on which no box answered during the whole run.
QStringList UpgradeStation::silent_ports() const
{
    QStringList silent;
    for (const QString &port : options.named_ports) {
        if (!answered_ports.contains(port) && !refusals.contains(port) && !silent.contains(port))
            silent << port;
    }
    return silent;
}

void UpgradeStation::stop()
{
    next_look.stop();
    const int running = int(running_keys.size());
    lines->event(running > 0 ? QStringLiteral("stopping: waiting for %1 running upgrade(s) to finish").arg(running)
                             : QStringLiteral("stopping"));
    stopping = true;
    end_when_done();
}

// A port that appeared is looked at now, or right after the look under way.
void UpgradeStation::look_soon()
{
    if (stopping)
        return;
    if (looking) {
        look_pending = true;
        return;
    }
    next_look.start(0);
}

void UpgradeStation::look_for_boxes()
{
    if (looking) {
        look_pending = true;
        return;
    }
    looking = true;
    const int look = ++looks;
    const QList<PortProbe> probes = DeviceCheck::probe_at_once(ports_to_probe());
    looking = false;
    if (stopping)
        return;
    take_probes(probes, look);
    if (options.watch)
        next_look.start(look_pending ? 0 : kLookAgainMsec);
    else
        end_when_done();
    look_pending = false;
}

void UpgradeStation::take_probes(const QList<PortProbe> &probes, int look)
{
    QSet<QString> still_there;
    for (const PortProbe &probe : probes) {
        note_refusal(probe);
        note_silence(probe);
        if (!probe.answered)
            continue;
        answered_ports.insert(probe.port);
        const QString key = key_of(probe);
        still_there.insert(key);
        if (done_keys.contains(key))
            done_ports.insert(key, probe.port);
        else if (!running_keys.contains(key))
            start_worker(probe, key);
    }
    // A box that answers on no port any more has been unplugged. A box whose
    // upgrade ended while this look was under way was not looked for: its
    // port was still held when the look began. Boxes on ports that were not
    // looked at (a station watches them come and go) stay as they are.
    QSet<QString> looked_at;
    for (const PortProbe &probe : probes)
        looked_at.insert(probe.port);
    for (auto it = done_keys.begin(); it != done_keys.end();) {
        const bool looked = looked_at.contains(done_ports.value(it.key()));
        if (looked && !still_there.contains(it.key()) && it.value() < look) {
            done_ports.remove(it.key());
            it = done_keys.erase(it);
        } else {
            ++it;
        }
    }
}

// A port gone: the box on it is no longer done (plugged in again, it is
// upgraded again), and a running worker's box went away under it.
void UpgradeStation::forget_port(const QString &port)
{
    for (auto it = done_ports.begin(); it != done_ports.end();) {
        if (it.value() == port) {
            done_keys.remove(it.key());
            it = done_ports.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto &worker : workers) {
        if (worker->box().port == port)
            vanished_ports.insert(port);
    }
    refusals.remove(port);
    told_silent.remove(port);
}

void UpgradeStation::note_refusal(const PortProbe &probe)
{
    if (!probe.refusal.is_refused()) {
        refusals.remove(probe.port);
        return;
    }
    if (!refusals.contains(probe.port))
        lines->event(probe.refusal.text());
    refusals.insert(probe.port, probe.refusal);
}

// A present port where no box answers is told once, until a box answers
// on it or it goes away.
void UpgradeStation::note_silence(const PortProbe &probe)
{
    if (probe.answered || probe.refusal.is_refused()) {
        told_silent.remove(probe.port);
        return;
    }
    if (told_silent.contains(probe.port))
        return;
    told_silent.insert(probe.port);
    if (!options.named_ports.contains(probe.port))
        return;
    const QString reason = QStringLiteral("no box answered on port %1").arg(probe.port);
    lines->set_aside();
    if (results.is_json()) {
        ResultRecord line;
        line.add(QStringLiteral("result"), QStringLiteral("no-box"))
            .add(QStringLiteral("port"), probe.port)
            .add(QStringLiteral("reason"), reason);
        if (!probe.port_error.isEmpty())
            line.add(QStringLiteral("port_error"), probe.port_error);
        results.print_json_line(line.to_json());
    } else {
        results.print_line(probe.port + QStringLiteral("  no box answered")
                           + (probe.port_error.isEmpty() ? QString() : QStringLiteral("; ") + probe.port_error));
    }
    lines->show_again();
}

void UpgradeStation::start_worker(const PortProbe &box, const QString &key)
{
    running_keys.insert(key);
    vanished_ports.remove(box.port);
    auto worker = std::make_unique<BoxWorker>(box, options.worker_arguments);
    BoxWorker *raw = worker.get();
    const QString who = box.port + QLatin1Char(' ')
                        + DeviceReport::field_text(box.device_info().serial, sizeof box.device_info().serial);
    connect(raw, &BoxWorker::stage_changed, this, [this, key](const QString &stage) { lines->box_stage(key, stage); });
    connect(raw, &BoxWorker::progress_changed, this, [this, key](int value) { lines->box_progress(key, value); });
    connect(raw, &BoxWorker::finished, this, [this, raw, key](const QJsonObject &outcome) {
        running_keys.remove(key);
        if (upgrade_again(*raw, outcome)) {
            lines->event(raw->box().port + QStringLiteral(": the box went away before it took the package; "
                                                          "it is upgraded again when it is back"));
            look_soon();
        } else {
            done_keys.insert(key, looks);
            done_ports.insert(key, raw->box().port);
        }
        vanished_ports.remove(raw->box().port);
        lines->box_ended(key);
        worker_finished(raw, outcome);
    });
    lines->event(who + QStringLiteral(": found, upgrading"));
    lines->box_started(key, who);
    workers.push_back(std::move(worker));
    raw->start();
}

// Only a station watching the ports can tell that a box went away under its
// worker; a box that failed for that reason before its package was whole
// (or that did not come back in time) is not done with.
bool UpgradeStation::upgrade_again(const BoxWorker &worker, const QJsonObject &outcome) const
{
    static const QStringList kStagesAPortLossEnds{
        QStringLiteral("burning"), QStringLiteral("second-stage"), QStringLiteral("waiting-for-box"),
        QStringLiteral("port"), QLatin1String(BoxWorker::kWorkerStage)};
    return port_watch && vanished_ports.contains(worker.box().port)
           && outcome.value(QStringLiteral("result")).toString() != QLatin1String("verified")
           && kStagesAPortLossEnds.contains(outcome.value(QStringLiteral("stage")).toString());
}

void UpgradeStation::worker_finished(BoxWorker *worker, const QJsonObject &outcome)
{
    if (outcome.value(QStringLiteral("stage")).toString() == QLatin1String(BoxOutcome::kFirmwareStage))
        ++firmware_refused;
    lines->set_aside();
    if (results.is_json())
        results.print_json_line(outcome);
    else
        results.print_line(BoxOutcome::line(outcome));
    if (count_outcome(outcome))
        ++verified;
    else
        ++failed;
    lines->show_again();

    // Kept until the station ends: it is still inside its own signal.
    for (auto it = workers.begin(); it != workers.end(); ++it) {
        if (it->get() == worker) {
            ended_workers.push_back(std::move(*it));
            workers.erase(it);
            break;
        }
    }
    end_when_done();
}

// True when the box counts as verified: it verified, and its record, when
// one is kept, was written. A record that cannot be written is a failure of
// its own, on standard error and in JSON, and starts no new box.
bool UpgradeStation::count_outcome(const QJsonObject &outcome)
{
    const bool box_verified = outcome.value(QStringLiteral("result")).toString() == QLatin1String("verified");
    if (!options.record)
        return box_verified;
    if (options.record->append(ResultPrinter::with_schema(outcome))) {
        if (options.outbox)
            options.outbox->record_written(options.record->path());
        return box_verified;
    }
    ++unrecorded;
    const QString reason = options.record->error_text() + QStringLiteral("; no new box is started");
    if (results.is_json()) {
        ResultRecord failure;
        failure.add(QStringLiteral("result"), QStringLiteral("failed"))
            .add(QStringLiteral("command"), QStringLiteral("upgrade"))
            .add(QStringLiteral("stage"), QStringLiteral("record"))
            .add(QStringLiteral("code"), QStringLiteral("write"))
            .add(QStringLiteral("reason"), reason)
            .add(QStringLiteral("port"), outcome.value(QStringLiteral("port")))
            .add(QStringLiteral("serial"), outcome.value(QStringLiteral("serial")))
            .add(QStringLiteral("box_result"), outcome.value(QStringLiteral("result")));
        results.print_json_line(failure.to_json());
    }
    results.print_failure_line(QStringLiteral("upgrade"), QStringLiteral("record"), QStringLiteral("write"), reason);
    if (!stopping)
        stop();
    return false;
}

// Standard error, and shown even with --quiet: the records concern the operator.
void UpgradeStation::warn(const QString &text)
{
    lines->set_aside();
    TerminalText::write(stderr, text + QLatin1Char('\n'));
    lines->show_again();
}

void UpgradeStation::end_when_done()
{
    const bool looking = options.watch && !stopping;
    if (loop && running_keys.isEmpty() && !looking)
        loop->quit();
}

// A station looks only at the ports that are there and not taken: a port a
// worker holds is busy with its box, which may be rebooting, and a port
// whose box is done keeps it until the port goes away.
QStringList UpgradeStation::ports_to_probe() const
{
    QStringList ports;
    if (port_watch) {
        ports = port_watch->present_ports();
        for (const QString &port : done_ports)
            ports.removeAll(port);
    } else {
        ports = options.named_ports.isEmpty() ? Uart::get_uart_list() : options.named_ports;
    }
    for (const auto &worker : workers)
        ports.removeAll(worker->box().port);
    return ports;
}

QString UpgradeStation::key_of(const PortProbe &box)
{
    const DeviceInfo info = box.device_info();
    const QString serial = DeviceReport::field_text(info.serial, sizeof info.serial);
    return serial.isEmpty() ? QStringLiteral("port:") + box.port : QStringLiteral("serial:") + serial;
}
