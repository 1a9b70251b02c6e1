// The station window upgrading many boxes, measured side by side in one run
// against the box simulator program with every line throttled to 115200
// baud, each box upgraded by the real k7q2tool worker of the installation
// folder, the window offscreen:
//  1. wall time from the window's start until every box has ended, 8 boxes
//     against 1 box alone (target at most 1.15);
//  2. the window's event-loop latency while the 8 boxes upgrade: a 10 ms
//     timer's lateness, 99th percentile (target at most 50 ms);
//  3. the window process's own CPU time (its workers not counted) over the
//     wall time, in percent of one core (target at most 5 %);
//  4. the memory of the whole station, the window and its workers, at its
//     peak, per box.
// Offscreen unless a display is asked for (QT_QPA_PLATFORM), so that it runs
// on a server.
//
//   bench_station_window [boxes, default 32]

#include "window/stationwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr double kWallRatioTarget = 1.15;
constexpr double kLatencyTargetMsec = 50;
constexpr double kCpuTargetPercent = 5;
constexpr int kProbeMsec = 10;
constexpr int kBoxesUpMsec = 20000;
constexpr int kRunLimitMsec = 15 * 60 * 1000;

const QString kDist = QStringLiteral(K7_DIST_DIR);

double own_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident memory of a process from /proc, in KiB; 0 when it is gone.
qint64 resident_kib(const QString &pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// This process and its children (the workers; the simulator is the bench's
// own and is left out).
qint64 station_kib(qint64 simulator_pid)
{
    qint64 total = resident_kib(QStringLiteral("self"));
    const QString self = QString::number(QCoreApplication::applicationPid());
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(self));
    if (children.open(QIODevice::ReadOnly)) {
        for (const QByteArray &pid : children.readAll().simplified().split(' ')) {
            if (!pid.isEmpty() && pid.toLongLong() != simulator_pid)
                total += resident_kib(QString::fromLatin1(pid));
        }
    }
    return total;
}

void wait_until(const std::function<bool()> &done, int max_msec)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(max_msec, &loop, &QEventLoop::quit);
    look.start(50);
    if (!done())
        loop.exec();
}

struct StationRun
{
    bool ended = false;
    int passed = 0;
    double wall_seconds = 0;
    double cpu_percent = 0;
    double latency_p99_msec = 0;
    double peak_mib = 0;
};

StationRun run_station(const QString &link, int boxes)
{
    StationRun run;
    QProcess simulator;
    simulator.start(kDist + "/k7q2-boxsim", {"--link", link, "--boxes", QString::number(boxes), "--throttle"});
    QStringList links;
    wait_until([&] {
        while (simulator.canReadLine())
            links << QString::fromLocal8Bit(simulator.readLine()).trimmed();
        return links.size() == boxes;
    }, kBoxesUpMsec);
    if (links.size() != boxes)
        return run;

    QTemporaryDir records;
    StationSettings settings;
    settings.start = true;
    settings.records_folder = records.path();
    StationBoard::Options options;
    options.worker_program = kDist + "/k7q2tool";
    options.records_folder = records.path();
    options.named_ports = links;
    options.slot_limit = std::max(boxes, StationSettings::kDefaultSlots);

    std::vector<double> lateness;
    QElapsedTimer since_tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        lateness.push_back(std::max(0.0, since_tick.nsecsElapsed() / 1e6 - kProbeMsec));
        since_tick.restart();
    });
    qint64 peak_kib = 0;
    QTimer memory;
    QObject::connect(&memory, &QTimer::timeout, [&] { peak_kib = std::max(peak_kib, station_kib(simulator.processId())); });

    const double cpu_before = own_cpu_seconds();
    QElapsedTimer clock;
    clock.start();
    StationWindow window(settings, options);
    window.show();
    since_tick.start();
    probe.start(kProbeMsec);
    memory.start(500);
    const auto all_ended = [&] {
        int ended = 0;
        for (const StationSlot &slot : window.board().station_slots())
            ended += slot.state == StationSlot::kPassed || slot.state == StationSlot::kFailed ? 1 : 0;
        return ended == boxes;
    };
    wait_until(all_ended, kRunLimitMsec);
    probe.stop();
    memory.stop();
    run.peak_mib = peak_kib / 1024.0;
    run.wall_seconds = clock.elapsed() / 1000.0;
    run.cpu_percent = 100.0 * (own_cpu_seconds() - cpu_before) / run.wall_seconds;
    run.ended = all_ended();
    run.passed = window.board().yield().boxes_passed();
    for (const StationSlot &slot : window.board().station_slots()) {
        if (slot.state != StationSlot::kPassed)
            std::printf("  not passed: %s at %s, code %s: %s\n", qPrintable(slot.port),
                        qPrintable(slot.outcome.value(QStringLiteral("stage")).toString()),
                        qPrintable(slot.outcome.value(QStringLiteral("code")).toVariant().toString()),
                        qPrintable(slot.outcome.value(QStringLiteral("reason")).toString()));
    }
    std::sort(lateness.begin(), lateness.end());
    if (!lateness.empty())
        run.latency_p99_msec = lateness[std::min(lateness.size() - 1, size_t(lateness.size() * 0.99))];
    simulator.terminate();
    simulator.waitForFinished();
    return run;
}

}

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int boxes = app.arguments().size() > 1 ? app.arguments().at(1).toInt() : 32;
    QTemporaryDir links;
    if (boxes < 2 || !links.isValid()) {
        std::fprintf(stderr, "usage: bench_station_window [boxes, at least 2]\n");
        return 2;
    }
    // The workers read the settings and the upgrade configuration of the installation folder.
    QDir::setCurrent(kDist);

    std::printf("station window, simulated boxes throttled to 115200 baud, one k7q2tool worker per box\n");
    const StationRun one = run_station(links.filePath("one"), 1);
    std::printf("1 box:    wall %.2f s, passed %d, window cpu %.2f %%, loop latency p99 %.1f ms\n", one.wall_seconds,
                one.passed, one.cpu_percent, one.latency_p99_msec);
    const StationRun many = run_station(links.filePath("many"), boxes);
    std::printf("%d boxes: wall %.2f s, passed %d, window cpu %.2f %%, loop latency p99 %.1f ms\n", boxes,
                many.wall_seconds, many.passed, many.cpu_percent, many.latency_p99_msec);
    const double ratio = one.wall_seconds > 0 ? many.wall_seconds / one.wall_seconds : 0;
    std::printf("  %d boxes / 1 box wall: %.3f (target at most %.2f)\n", boxes, ratio, kWallRatioTarget);
    std::printf("  loop latency p99 with %d boxes: %.1f ms (target at most %.0f ms)\n", boxes, many.latency_p99_msec,
                kLatencyTargetMsec);
    std::printf("  window cpu with %d boxes: %.2f %% of one core (target at most %.0f %%)\n", boxes, many.cpu_percent,
                kCpuTargetPercent);
    std::printf("  station memory per box with %d boxes: %.1f MiB (peak %.1f MiB, window and workers)\n", boxes,
                many.peak_mib / boxes, many.peak_mib);
    return one.ended && many.ended && one.passed == 1 && many.passed == boxes ? 0 : 1;
}
