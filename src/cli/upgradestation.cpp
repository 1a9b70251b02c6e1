#include "upgradestation.h"

#include "process/boxoutcome.h"
#include "process/boxworker.h"
#include "process/devicereport.h"
#include "exitstatus.h"
#include "interruptwatch.h"
#include "process/devicecheck.h"
#include "progressprinter.h"
#include "process/recordfile.h"
#include "resultprinter.h"
#include "process/resultrecord.h"
#include "utilities/uart.h"

#include <QEventLoop>

UpgradeStation::UpgradeStation(const Options &options, ResultPrinter &results, ProgressPrinter &progress)
    : options(options), results(results), progress(progress)
{
    next_look.setSingleShot(true);
    connect(&next_look, &QTimer::timeout, this, &UpgradeStation::look_for_boxes);
}

UpgradeStation::~UpgradeStation() = default;

int UpgradeStation::run()
{
    clock.start();
    results.use_json_lines();
    InterruptWatch interrupts;
    connect(&interrupts, &InterruptWatch::interrupted, this, &UpgradeStation::stop);
    if (options.watch)
        progress.phase(QStringLiteral("station: upgrading every box that appears; Ctrl-C ends it once the running "
                                      "upgrades have finished"));

    QEventLoop station_loop;
    loop = &station_loop;
    look_for_boxes();
    if (!workers.empty() || (options.watch && !stopping))
        station_loop.exec();
    loop = nullptr;
    progress.finish();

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
    ResultRecord summary;
    summary.add(QStringLiteral("boxes"), boxes)
        .add(QStringLiteral("verified"), verified)
        .add(QStringLiteral("failed"), failed)
        .add(QStringLiteral("seconds"), qRound(clock.elapsed() / 100.0) / 10.0);
    if (results.is_json()) {
        ResultRecord line;
        line.add_record(QStringLiteral("summary"), summary);
        results.print_json_line(line.to_json());
    } else {
        results.print_line(QStringLiteral("%1 box(es): %2 verified, %3 failed").arg(boxes).arg(verified).arg(failed));
    }
    return failed == 0 && !record_failed ? ExitStatus::kSuccess : ExitStatus::kFailed;
}

void UpgradeStation::stop()
{
    next_look.stop();
    const int running = int(running_keys.size());
    progress.phase(running > 0 ? QStringLiteral("stopping: waiting for %1 running upgrade(s) to finish").arg(running)
                               : QStringLiteral("stopping"));
    stopping = true;
    end_when_done();
}

void UpgradeStation::look_for_boxes()
{
    const int look = ++looks;
    const QStringList ports = ports_to_probe();
    const QList<PortProbe> probes = DeviceCheck::probe_at_once(ports);
    if (stopping)
        return;

    QSet<QString> still_there;
    for (const PortProbe &probe : probes) {
        note_refusal(probe);
        if (!probe.answered)
            continue;
        const QString key = key_of(probe);
        still_there.insert(key);
        if (!running_keys.contains(key) && !done_keys.contains(key))
            start_worker(probe, key);
    }
    // A box that answers on no port any more has been unplugged. A box whose
    // upgrade ended while this look was under way was not looked for: its
    // port was still held when the look began.
    for (auto it = done_keys.begin(); it != done_keys.end();) {
        if (!still_there.contains(it.key()) && it.value() < look)
            it = done_keys.erase(it);
        else
            ++it;
    }

    if (options.watch)
        next_look.start(kLookAgainMsec);
    else
        end_when_done();
}

// A port another program holds, or this user may not open, is told once,
// with the remedy, and again only after it was free in between.
void UpgradeStation::note_refusal(const PortProbe &probe)
{
    if (!probe.refusal.is_refused()) {
        refusals.remove(probe.port);
        return;
    }
    if (!refusals.contains(probe.port))
        progress.phase(probe.refusal.text());
    refusals.insert(probe.port, probe.refusal);
}

void UpgradeStation::start_worker(const PortProbe &box, const QString &key)
{
    running_keys.insert(key);
    auto worker = std::make_unique<BoxWorker>(box, options.worker_arguments);
    BoxWorker *raw = worker.get();
    const QString who = box.port + QLatin1Char(' ')
                        + DeviceReport::field_text(box.device_info().serial, sizeof box.device_info().serial);
    connect(raw, &BoxWorker::stage_changed, this, [this, who](const QString &stage) {
        progress.phase(who + QStringLiteral(": ") + stage);
    });
    connect(raw, &BoxWorker::progress_changed, this, &UpgradeStation::show_overall_progress);
    connect(raw, &BoxWorker::finished, this, [this, raw, key](const QJsonObject &outcome) {
        running_keys.remove(key);
        done_keys.insert(key, looks);
        worker_finished(raw, outcome);
    });
    progress.phase(who + QStringLiteral(": found, upgrading"));
    workers.push_back(std::move(worker));
    raw->start();
}

void UpgradeStation::worker_finished(BoxWorker *worker, const QJsonObject &outcome)
{
    if (outcome.value(QStringLiteral("result")).toString() == QLatin1String("verified"))
        ++verified;
    else
        ++failed;
    progress.finish();
    if (results.is_json())
        results.print_json_line(outcome);
    else
        results.print_line(BoxOutcome::line(outcome));
    if (options.record && !options.record->append(ResultPrinter::with_schema(outcome))) {
        results.print_failure_line(QStringLiteral("upgrade"), QStringLiteral("record"), QStringLiteral("write"),
                                   options.record->error_text() + QStringLiteral("; no new box is started"));
        record_failed = true;
        if (!stopping)
            stop();
    }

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

void UpgradeStation::show_overall_progress()
{
    if (workers.empty())
        return;
    int sum = 0;
    for (const auto &worker : workers)
        sum += worker->progress();
    progress.update(sum / int(workers.size()));
}

void UpgradeStation::end_when_done()
{
    const bool looking = options.watch && !stopping;
    if (loop && running_keys.isEmpty() && !looking)
        loop->quit();
}

QStringList UpgradeStation::ports_to_probe() const
{
    QStringList ports = options.named_ports.isEmpty() ? Uart::get_uart_list() : options.named_ports;
    // A port a worker holds is busy with its box, which may be rebooting.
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
