#include "stationboard.h"

#include "process/boxworker.h"
#include "process/devicecheck.h"
#include "process/devicereport.h"
#include "stationsettings.h"
#include "usbplace.h"
#include "utilities/uart.h"

#include <algorithm>

StationBoard::StationBoard(const Options &options, QObject *parent)
    : QObject(parent), options(options), records(options.records_folder)
{
    next_look.setSingleShot(true);
    connect(&next_look, &QTimer::timeout, this, &StationBoard::look_for_boxes);
}

// A worker still running when the station goes is stopped by its own destructor.
StationBoard::~StationBoard()
{
    for (BoxWorker *worker : workers)
        delete worker;
}

void StationBoard::begin()
{
    day = DailyYield::of_file(records.today_file());
    emit counts_changed();
    look_for_boxes();
}

void StationBoard::start_ready()
{
    for (int i = 0; i < int(slot_list.size()); ++i) {
        if (slot_list[size_t(i)].state == StationSlot::kReady)
            start_slot(i);
    }
}

bool StationBoard::retry(int index)
{
    if (index < 0 || index >= int(slot_list.size()) || slot_list[size_t(index)].state != StationSlot::kFailed)
        return false;
    start_slot(index);
    return slot_list[size_t(index)].state == StationSlot::kRunning;
}

void StationBoard::cancel_all(const QString &reason)
{
    cancelling = true;
    next_look.stop();
    if (workers.empty()) {
        emit idle();
        return;
    }
    for (BoxWorker *worker : workers)
        worker->cancel(reason);
}

int StationBoard::running() const
{
    return int(std::count_if(slot_list.begin(), slot_list.end(),
                             [](const StationSlot &slot) { return slot.state == StationSlot::kRunning; }));
}

int StationBoard::present() const
{
    return int(std::count_if(slot_list.begin(), slot_list.end(), [](const StationSlot &slot) { return slot.has_box(); }));
}

// Every port not busy with an upgrade is asked who is there; the look runs
// the event loop while it waits, so a worker may end, or a retry start,
// before its answers are taken.
void StationBoard::look_for_boxes()
{
    if (looking || cancelling)
        return;
    looking = true;
    const QStringList ports = Uart::get_uart_list();
    note_ports(ports);
    QStringList idle_ports;
    for (const StationSlot &slot : slot_list) {
        if (slot.state != StationSlot::kRunning && ports.contains(slot.port))
            idle_ports << slot.port;
    }
    const QList<PortProbe> probes = DeviceCheck::probe_at_once(idle_ports);
    for (const PortProbe &probe : probes)
        take_probe(probe);
    looking = false;
    if (!cancelling)
        next_look.start(options.look_msec);
}

// New ports get a slot, up to the station's limit; a slot whose port went
// away is empty again, unless its worker still has the box (which reboots).
void StationBoard::note_ports(const QStringList &ports)
{
    for (const QString &port : ports) {
        if (index_of(port) >= 0 || int(slot_list.size()) >= StationSettings::kMaxBoxes)
            continue;
        StationSlot slot;
        slot.port = port;
        slot.place = UsbPlace::of(port);
        slot_list.push_back(slot);
        emit slot_added(int(slot_list.size()) - 1);
    }
    for (int i = 0; i < int(slot_list.size()); ++i) {
        StationSlot &slot = slot_list[size_t(i)];
        if (!ports.contains(slot.port) && slot.state != StationSlot::kRunning && slot.has_box()) {
            slot.state = StationSlot::kWaiting;
            emit slot_changed(i);
            emit counts_changed();
        }
    }
}

void StationBoard::take_probe(const PortProbe &probe)
{
    const int index = index_of(probe.port);
    StationSlot &slot = slot_list[size_t(index)];
    if (slot.state == StationSlot::kRunning)
        return;
    const QString note = probe.refusal.is_refused() ? probe.refusal.text() : QString();
    const DeviceInfo info = probe.device_info();
    const QString serial = DeviceReport::field_text(info.serial, sizeof info.serial);
    const bool same_box = probe.answered && slot.has_box() && serial == slot.serial;
    if (same_box || (!probe.answered && !slot.has_box())) {
        if (note != slot.note) {
            slot.note = note;
            emit slot_changed(index);
        }
        return;
    }
    StationSlot found;
    found.port = slot.port;
    found.place = slot.place;
    found.note = note;
    if (probe.answered) {
        found.state = StationSlot::kReady;
        found.box = probe;
        found.serial = serial;
        found.model = DeviceReport::field_text(info.model, sizeof info.model);
        found.version_before = box_version(DeviceReport::units(probe.sn_info()).to_json());
    }
    slot = found;
    emit slot_changed(index);
    emit counts_changed();
    if (probe.answered && !options.start_on_button)
        start_slot(index);
}

void StationBoard::start_slot(int index)
{
    StationSlot &slot = slot_list[size_t(index)];
    if (!record_error.isEmpty() || cancelling) {
        slot.state = StationSlot::kReady;
        emit slot_changed(index);
        return;
    }
    auto *worker = new BoxWorker(slot.box, options.worker_arguments, nullptr, options.worker_program);
    workers.push_back(worker);
    slot.state = StationSlot::kRunning;
    slot.stage.clear();
    slot.progress = 0;
    slot.outcome = QJsonObject();
    slot.version_after.clear();
    slot.clock.start();
    connect(worker, &BoxWorker::stage_changed, this, [this, index](const QString &stage) {
        slot_list[size_t(index)].stage = stage;
        emit slot_changed(index);
    });
    connect(worker, &BoxWorker::progress_changed, this, [this, index](int value) {
        slot_list[size_t(index)].progress = value;
        emit slot_changed(index);
    });
    connect(worker, &BoxWorker::finished, this, [this, worker, index](const QJsonObject &outcome) {
        worker_finished(worker, index, outcome);
    });
    emit slot_changed(index);
    emit counts_changed();
    worker->start();
}

void StationBoard::worker_finished(BoxWorker *worker, int index, const QJsonObject &outcome)
{
    workers.erase(std::remove(workers.begin(), workers.end(), worker), workers.end());
    // Still inside its own signal.
    worker->deleteLater();
    StationSlot &slot = slot_list[size_t(index)];
    slot.outcome = outcome;
    slot.state = outcome.value(QStringLiteral("result")).toString() == QLatin1String("verified")
                     ? StationSlot::kPassed
                     : StationSlot::kFailed;
    slot.version_after = box_version(outcome.value(QStringLiteral("after")).toObject());
    slot.stage.clear();
    keep_record(outcome);
    emit slot_changed(index);
    emit counts_changed();
    if (cancelling && workers.empty())
        emit idle();
}

void StationBoard::keep_record(const QJsonObject &outcome)
{
    if (!records.append(outcome)) {
        day.add(outcome);
        if (record_error.isEmpty()) {
            record_error = records.error_text();
            emit records_stopped(record_error);
        }
        return;
    }
    day = DailyYield::of_file(records.today_file());
}

int StationBoard::index_of(const QString &port) const
{
    for (int i = 0; i < int(slot_list.size()); ++i) {
        if (slot_list[size_t(i)].port == port)
            return i;
    }
    return -1;
}

QString StationBoard::box_version(const QJsonObject &units)
{
    return units.value(QStringLiteral("box")).toString();
}
