#include "stationboard.h"

#include "utilities/logentry.h"
#include "process/boxworker.h"
#include "process/devicereport.h"
#include "process/portwatch.h"
#include "process/proberound.h"
#include "usbplace.h"

#include <algorithm>

StationBoard::StationBoard(const Options &options, QObject *parent)
    : QObject(parent), options(options), records(options.records_folder),
      watch(new PortWatch(options.named_ports, this))
{
    next_look.setSingleShot(true);
    connect(&next_look, &QTimer::timeout, this, &StationBoard::look_for_boxes);
    connect(watch, &PortWatch::port_appeared, this, &StationBoard::look_soon);
    connect(watch, &PortWatch::port_vanished, this, &StationBoard::port_vanished);
}

// Everything that could still call back is cut off first, while every
// member is alive; a worker's own destructor then stops its child quietly.
StationBoard::~StationBoard()
{
    next_look.stop();
    watch->disconnect(this);
    delete look;
    look = nullptr;
    std::vector<BoxWorker *> ending;
    ending.swap(workers);
    for (BoxWorker *worker : ending) {
        worker->disconnect(this);
        delete worker;
    }
}

void StationBoard::begin()
{
    day = DailyYield::of_file(records.today_file());
    emit counts_changed();
    watch->start();
    for (const QString &port : qAsConst(options.named_ports))
        take_slot(port);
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

// Slots waiting for the look to let their port go have no worker to stop:
// they are ready again, and the station is idle once the workers have ended.
void StationBoard::cancel_all(const QString &reason)
{
    cancelling = true;
    next_look.stop();
    for (const QString &port : qAsConst(starts_after_look)) {
        const int index = index_of(port);
        slot_list[size_t(index)].state = StationSlot::kReady;
        emit slot_changed(index);
    }
    starts_after_look.clear();
    emit counts_changed();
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

// Every present port not busy with an upgrade is asked who is there; the
// answers come one by one to take_probe while the window goes on.
void StationBoard::look_for_boxes()
{
    if (cancelling)
        return;
    if (look) {
        look_again = true;
        return;
    }
    const QStringList ports = slot_ports();
    note_ports(ports);
    QStringList idle_ports;
    for (const StationSlot &slot : slot_list) {
        if (slot.state != StationSlot::kRunning && ports.contains(slot.port))
            idle_ports << slot.port;
    }
    look = new ProbeRound(this);
    connect(look, &ProbeRound::probed, this, &StationBoard::take_probe);
    connect(look, &ProbeRound::finished, this, &StationBoard::look_ended);
    look->start(idle_ports);
}

void StationBoard::look_soon()
{
    if (look)
        look_again = true;
    else if (!cancelling)
        next_look.start(0);
}

// Still inside the look's own signal.
void StationBoard::look_ended()
{
    look->deleteLater();
    look = nullptr;
    if (!cancelling)
        next_look.start(look_again ? 0 : options.look_msec);
    look_again = false;
}

// Named ports are the slots whether they are there or not; without names,
// only ports on USB are, since a built-in port is never a box.
QStringList StationBoard::slot_ports() const
{
    const QStringList present = watch->present_ports();
    if (!options.named_ports.isEmpty())
        return present;
    QStringList usb;
    for (const QString &port : present) {
        if (UsbPlace::is_usb(port))
            usb << port;
    }
    return usb;
}

// New ports take a free slot or a new one, up to the limit; the rest are
// beyond it and said so. A slot whose port went away loses its box.
void StationBoard::note_ports(const QStringList &ports)
{
    QStringList over;
    for (const QString &port : ports) {
        if (index_of(port) >= 0)
            continue;
        take_slot(port);
        if (index_of(port) < 0)
            over << port;
    }
    if (over != beyond) {
        beyond = over;
        if (!beyond.isEmpty()) {
            LOG_ENTRY() << beyond.size() << "port(s) beyond the station's" << options.slot_limit
                        << "slots, their boxes are not upgraded:" << beyond;
            if (!records.append_beyond_slots(beyond, options.slot_limit))
                stop_records();
        }
        emit beyond_limit_changed();
    }
    for (const StationSlot &slot : slot_list) {
        if (!ports.contains(slot.port))
            port_vanished(slot.port);
    }
}

// A slot is free when its port is gone and it holds no result; the named
// ports keep theirs.
void StationBoard::take_slot(const QString &port)
{
    StationSlot fresh;
    fresh.port = port;
    fresh.place = UsbPlace::of(port);
    for (int i = 0; i < int(slot_list.size()); ++i) {
        const StationSlot &slot = slot_list[size_t(i)];
        const bool free = slot.state == StationSlot::kWaiting && !options.named_ports.contains(slot.port)
                          && !watch->is_present(slot.port);
        if (free) {
            slot_list[size_t(i)] = fresh;
            emit slot_changed(i);
            return;
        }
    }
    if (int(slot_list.size()) >= options.slot_limit)
        return;
    slot_list.push_back(fresh);
    emit slot_added(int(slot_list.size()) - 1);
}

// A box that went with its port is gone, unless its worker still has it
// (it reboots) or it failed: a failure stays on its tile until another box comes.
void StationBoard::port_vanished(const QString &port)
{
    const int index = index_of(port);
    if (index < 0)
        return;
    StationSlot &slot = slot_list[size_t(index)];
    if (slot.state == StationSlot::kRunning || slot.state == StationSlot::kFailed || !slot.has_box())
        return;
    slot.state = StationSlot::kWaiting;
    emit slot_changed(index);
    emit counts_changed();
}

void StationBoard::take_probe(const PortProbe &probe)
{
    const int index = index_of(probe.port);
    if (index < 0)
        return;
    if (starts_after_look.remove(probe.port)) {
        launch_worker(index);
        return;
    }
    StationSlot &slot = slot_list[size_t(index)];
    if (slot.state == StationSlot::kRunning)
        return;
    const DeviceInfo info = probe.device_info();
    const QString serial = DeviceReport::field_text(info.serial, sizeof info.serial);
    const bool same_box = probe.answered && slot.has_box() && serial == slot.serial;
    const bool failure_stays = !probe.answered && slot.state == StationSlot::kFailed;
    if (same_box || failure_stays || (!probe.answered && !slot.has_box())) {
        // Its text holds every fact of a refusal: a new text is a new refusal.
        if (probe.refusal.text() != slot.refusal.text()) {
            slot.refusal = probe.refusal;
            emit slot_changed(index);
        }
        return;
    }
    StationSlot found;
    found.port = slot.port;
    found.place = slot.place;
    found.refusal = probe.refusal;
    if (probe.answered) {
        found.state = StationSlot::kReady;
        found.box = probe;
        found.serial = serial;
        found.model = DeviceReport::field_text(info.model, sizeof info.model);
        found.own_version = probe.display;
        if (!probe.sn_reply.isEmpty())
            found.units_before = DeviceReport::units(probe.sn_info()).to_json();
    }
    slot = found;
    emit slot_changed(index);
    emit counts_changed();
    if (probe.answered && !options.start_on_button)
        start_slot(index);
}

// A port the look still holds is not handed to a worker, which would find
// it taken: the worker starts when the look has let it go.
void StationBoard::start_slot(int index)
{
    StationSlot &slot = slot_list[size_t(index)];
    if (!record_error.isEmpty() || cancelling) {
        slot.state = StationSlot::kReady;
        emit slot_changed(index);
        return;
    }
    slot.state = StationSlot::kRunning;
    slot.stage.clear();
    slot.progress = 0;
    slot.outcome = QJsonObject();
    slot.units_after = QJsonObject();
    slot.clock.start();
    emit slot_changed(index);
    emit counts_changed();
    if (look && look->is_asking(slot.port))
        starts_after_look.insert(slot.port);
    else
        launch_worker(index);
}

void StationBoard::launch_worker(int index)
{
    const StationSlot &slot = slot_list[size_t(index)];
    auto *worker = new BoxWorker(slot.box, options.worker_arguments, nullptr, options.worker_program);
    workers.push_back(worker);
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
    slot.units_after = outcome.value(QStringLiteral("after")).toObject();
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
        stop_records();
        return;
    }
    day = DailyYield::of_file(records.today_file());
    emit record_kept(records.written_file());
}

void StationBoard::stop_records()
{
    if (record_error.isEmpty()) {
        record_error = records.error_text();
        emit records_stopped(record_error);
    }
}

int StationBoard::index_of(const QString &port) const
{
    for (int i = 0; i < int(slot_list.size()); ++i) {
        if (slot_list[size_t(i)].port == port)
            return i;
    }
    return -1;
}
