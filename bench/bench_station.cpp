// Many boxes at once, measured side by side in one run against the box
// simulator program with every line throttled to 115200 baud, the real
// k7q2tool in the staged installation folder:
//  1. `upgrade --all` on 8 boxes against `upgrade --all` on 1 box: wall time,
//     and the CPU time of the tool (its workers included) per box;
//  2. `scan` of 1 box and 7 silent ports against `scan` of the 1 box alone
//     (median of several scans each, taken in turns).
//  3. `upgrade --watch` on 16 named ports, 15 of them silent boxes: the time
//     from a box being plugged in to the first frame the station sends it
//     (median of several replugs, each after the box's upgrade ended).
// Targets: (1) at most 1.15; (2) at most 1.3; (3) at most 2 s. A silent port
// keeps its whole probe window of 1000 ms, which the box relies on; nothing
// is cut to meet (2).
//
//   bench_station [boxes, default 8] [scans of each kind, default 5] [replugs, default 5]
//   bench_station watch [replugs, default 5]        (3 alone)

#include "boxsimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr double kAllRatioTarget = 1.15;
constexpr double kScanRatioTarget = 1.3;
constexpr double kFirstFrameTargetSeconds = 2.0;
constexpr int kWatchedPorts = 16;
constexpr int kReplugLimitMsec = 120000;
constexpr int kBoxesUpMsec = 20000;
constexpr int kToolLimitMsec = 15 * 60 * 1000;

const QString kDist = QStringLiteral(K7_DIST_DIR);

// CPU seconds of every child process that has ended and been reaped so far.
double children_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void wait_for(QProcess &process, int max_msec, const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    deadline.start(max_msec);
    if (!done())
        loop.exec();
}

// The simulator program serving `count` throttled boxes behind LINK.1 ...
// LINK.count; the boxes from `silent_from` on never answer (0: all answer).
class Boxes
{
public:
    Boxes(const QString &link, int count, int silent_from = 0)
    {
        QStringList arguments{"--link", link, "--boxes", QString::number(count), "--throttle"};
        for (int i = silent_from; silent_from > 0 && i <= count; ++i)
            arguments << "--box" << QStringLiteral("%1:silent").arg(i);
        program.start(kDist + "/k7q2-boxsim", arguments);
        wait_for(program, kBoxesUpMsec, [&] {
            while (program.canReadLine())
                links << QString::fromLocal8Bit(program.readLine()).trimmed();
            return links.size() == count;
        });
        links.sort();
    }

    ~Boxes()
    {
        program.terminate();
        program.waitForFinished();
    }

    bool ready(int count) const { return links.size() == count; }

    QStringList port_options() const
    {
        QStringList options;
        for (const QString &link : links)
            options << "--port" << link;
        return options;
    }

private:
    QProcess program;
    QStringList links;
};

struct ToolRun
{
    double wall_seconds = 0;
    double cpu_seconds = 0;
    int exit_code = -1;
    QByteArray out;
};

ToolRun run_tool(const QStringList &arguments)
{
    QProcess tool;
    tool.setWorkingDirectory(kDist);
    const double cpu_before = children_cpu_seconds();
    QElapsedTimer clock;
    clock.start();
    tool.start(kDist + "/k7q2tool", arguments);
    tool.waitForFinished(kToolLimitMsec);
    ToolRun run;
    run.wall_seconds = clock.elapsed() / 1000.0;
    run.cpu_seconds = children_cpu_seconds() - cpu_before;
    run.exit_code = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.out = tool.readAllStandardOutput();
    if (run.exit_code != 0)
        std::fprintf(stderr, "k7q2tool %s ended with %d:\n%s\n%s\n", qPrintable(arguments.join(' ')), run.exit_code,
                     run.out.constData(), tool.readAllStandardError().constData());
    return run;
}

ToolRun upgrade_all(const QString &link, int boxes)
{
    Boxes simulated(link, boxes);
    if (!simulated.ready(boxes))
        return {};
    return run_tool(QStringList{"upgrade", "--all"} + simulated.port_options());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Lets the event loop run until `done` holds or max_msec pass.
bool wait_until(int max_msec, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < max_msec) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

int lines_in(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

// Seconds from each plug-in of a box to the station's first frame to it,
// the station watching 16 ports; empty when a replug was not upgraded.
std::vector<double> replug_to_first_frame(const QString &folder, int replugs)
{
    BoxSimulator box(folder + "/box");
    QElapsedTimer since_plug_in;
    double first_frame = -1;
    QObject::connect(&box, &BoxSimulator::frame_received, [&](quint8, const QByteArray &) {
        if (first_frame < 0 && since_plug_in.isValid())
            first_frame = since_plug_in.nsecsElapsed() / 1e9;
    });
    std::vector<std::unique_ptr<BoxSimulator>> silent;
    QStringList ports{"--port", box.link_path()};
    BoxFaults quiet;
    quiet.silent = true;
    for (int i = 1; i < kWatchedPorts; ++i) {
        silent.push_back(std::make_unique<BoxSimulator>(folder + QStringLiteral("/silent%1").arg(i)));
        silent.back()->set_faults(quiet);
        if (!silent.back()->start())
            return {};
        ports << "--port" << silent.back()->link_path();
    }
    QProcess station;
    station.setWorkingDirectory(kDist);
    const QString records = folder + "/records.jsonl";
    station.start(kDist + "/k7q2tool", QStringList{"upgrade", "--watch", "--record", records} + ports);
    std::vector<double> seconds;
    for (int i = 0; i < replugs; ++i) {
        first_frame = -1;
        since_plug_in.start();
        if (!box.start() || !wait_until(kReplugLimitMsec, [&] { return lines_in(records) == i + 1; }))
            break;
        seconds.push_back(first_frame);
        box.stop();
        wait_until(1000, [] { return false; });
    }
    station.terminate();
    station.waitForFinished(kReplugLimitMsec);
    return seconds.size() == size_t(replugs) ? seconds : std::vector<double>();
}

bool report_first_frames(const QString &folder, int replugs)
{
    std::printf("k7q2tool upgrade --watch, %d named ports, 1 box replugged %d times, the others silent\n",
                kWatchedPorts, replugs);
    const std::vector<double> first_frames = replug_to_first_frame(folder, replugs);
    std::printf("box plugged in to its first frame: median %.3f s of %zu (target at most %.1f s)\n",
                median(first_frames), first_frames.size(), kFirstFrameTargetSeconds);
    return !first_frames.empty();
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("watch")) {
        QTemporaryDir folder;
        return report_first_frames(folder.path(), arguments.size() > 2 ? arguments.at(2).toInt() : 5) ? 0 : 1;
    }
    const int boxes = arguments.size() > 1 ? arguments.at(1).toInt() : 8;
    const int scans = arguments.size() > 2 ? arguments.at(2).toInt() : 5;
    QTemporaryDir links;
    if (boxes < 2 || scans < 1 || !links.isValid()) {
        std::fprintf(stderr, "usage: bench_station [boxes, at least 2] [scans]\n");
        return 2;
    }

    std::printf("k7q2tool upgrade --all, simulated boxes throttled to 115200 baud\n");
    const ToolRun one = upgrade_all(links.filePath("one"), 1);
    std::printf("upgrade --all, 1 box:    wall %.2f s, tool cpu %.2f s\n", one.wall_seconds, one.cpu_seconds);
    const ToolRun many = upgrade_all(links.filePath("many"), boxes);
    std::printf("upgrade --all, %d boxes: wall %.2f s, tool cpu %.2f s\n", boxes, many.wall_seconds,
                many.cpu_seconds);
    const double all_ratio = one.wall_seconds > 0 ? many.wall_seconds / one.wall_seconds : 0;
    std::printf("  %d boxes / 1 box: %.3f (target at most %.2f)\n", boxes, all_ratio, kAllRatioTarget);
    std::printf("  tool cpu per box: %.3f s\n", many.cpu_seconds / boxes);

    std::printf("k7q2tool scan, 1 box answering, %d silent ports (each keeps its 1000 ms window)\n", boxes - 1);
    Boxes scanned(links.filePath("scan"), boxes, 2);
    if (!scanned.ready(boxes))
        return 1;
    const QStringList all_ports = scanned.port_options();
    const QStringList box_alone = all_ports.mid(0, 2);
    std::vector<double> alone, with_silent;
    bool scans_found_the_box = true;
    for (int i = 0; i < scans; ++i) {
        const ToolRun a = run_tool(QStringList{"scan"} + box_alone);
        const ToolRun b = run_tool(QStringList{"scan"} + all_ports);
        scans_found_the_box = scans_found_the_box && a.exit_code == 0 && b.exit_code == 0;
        alone.push_back(a.wall_seconds);
        with_silent.push_back(b.wall_seconds);
    }
    const double scan_alone = median(alone);
    const double scan_silent = median(with_silent);
    std::printf("scan, 1 box alone: median %.3f s\n", scan_alone);
    std::printf("scan, 1 box and %d silent ports: median %.3f s\n", boxes - 1, scan_silent);
    std::printf("  scan with silent ports / alone: %.3f (target at most %.2f)\n",
                scan_alone > 0 ? scan_silent / scan_alone : 0, kScanRatioTarget);

    const bool replugs_upgraded = report_first_frames(links.path(), arguments.size() > 3 ? arguments.at(3).toInt() : 5);

    const bool done = one.exit_code == 0 && many.exit_code == 0 && scans_found_the_box && replugs_upgraded;
    return done ? 0 : 1;
}
