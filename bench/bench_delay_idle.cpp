// How much CPU a pause costs while nothing happens. A pause must sleep in the
// event loop, so its CPU time should be a tiny fraction of its length, both
// on its own and with a port open to a box that says nothing.

#include "boxsimulator.h"
#include "process/communication.h"
#include "utilities/serialline.h"
#include "utilities/uart.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int kPauseMsec = 10000;
constexpr double kTargetFraction = 0.01;

double process_cpu_msec()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double measure_pause(const char *label)
{
    const double cpu_before = process_cpu_msec();
    QElapsedTimer wall;
    wall.start();
    Communication::delay_msec(kPauseMsec);
    const double cpu = process_cpu_msec() - cpu_before;
    const double fraction = cpu / double(wall.elapsed());
    std::printf("%-28s wall %6lld ms  cpu %8.2f ms  cpu/wall %.4f %%\n", label, wall.elapsed(), cpu,
                fraction * 100.0);
    std::fflush(stdout);
    return fraction;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    const double alone = measure_pause("pause, no port");

    QTemporaryDir workdir;
    BoxSimulator box(workdir.filePath(QStringLiteral("box")));
    BoxFaults silent;
    silent.silent = true;
    box.set_faults(silent);
    if (!box.start()) {
        std::fprintf(stderr, "box simulator: %s\n", qPrintable(box.error_text()));
        return 2;
    }
    const auto uart = std::make_unique<Uart>(box.link_path());
    const double with_port = measure_pause("pause, port to silent box");

    const double worst = qMax(alone, with_port);
    std::printf("target cpu/wall under %.1f %%: %s\n", kTargetFraction * 100.0, worst < kTargetFraction ? "met" : "MISSED");
    return worst < kTargetFraction ? 0 : 1;
}
