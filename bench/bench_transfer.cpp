// How fast a package goes to the box. Three transfers of the same package of
// more than 1 MiB, side by side in one run:
//  1. the engine, box acknowledging at once: host time per packet;
//  2. the same packets with a fixed 20 ms pause before every look for the
//     acknowledgement, the way a plain poll loop waits: time per packet;
//  3. the engine over a line throttled to 115200 baud: transfer time against
//     the time the same bytes need on the wire.
// Targets: (1) under 1 ms median; (3) within 3 % of the wire time.
//
//   bench_transfer [packets of the fixed-poll comparison, default 100]

#include "boxsimulator.h"
#include "bytepacer.h"
#include "package/upgradepackagepacker.h"
#include "utilities/logsink.h"
#include "process/communication.h"
#include "process/deviceupgrade.h"
#include "process/protocol.h"
#include "utilities/installationfolder.h"
#include "utilities/serialline.h"
#include "utilities/uart.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kFixedPollMsec = 20;
constexpr int kFixedPollTimeoutMsec = 4000;
constexpr double kMedianTargetMsec = 1.0;
constexpr double kWireRatioTarget = 1.03;

struct Image
{
    const char *name;
    int size;
};

// Together a little over 1 MiB.
const Image kImages[] = {
    {"txapp.bin", 300 * 1024 + 11},
    {"rxapp.bin", 300 * 1024 + 222},
    {"boxapp.bin", 250 * 1024 + 3},
    {"rxrtx.bin", 200 * 1024 + 999},
};

QString build_package(const QString &folder)
{
    QStringList command;
    quint32 state = 2463534242u;
    for (const Image &image : kImages) {
        QByteArray bytes(image.size, '\0');
        for (char &byte : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = char(state);
        }
        const QString path = QDir(folder).filePath(QLatin1String(image.name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        command << path << QStringLiteral("v1.1.0.7");
    }
    command << QDir(folder).filePath(QStringLiteral("K7Q2A")) << QStringLiteral("v1.0.0.7");
    UpgradePackagePacker packer;
    return packer.start_pack(command) == 0 ? packer.get_pkg_path() : QString();
}

double median(QVector<double> values)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(QVector<double> values, double share)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const int last = int(values.size()) - 1;
    return values[std::min(last, int(values.size() * share))];
}

struct EngineRun
{
    int result = 0;
    double total_msec = 0.0;
    QVector<double> per_packet_msec;
};

// The engine's own transfer; a packet's time runs from one progress signal
// (emitted just before a packet goes out) to the next.
EngineRun engine_transfer(BoxSimulator &box, const QString &package)
{
    DeviceUpgrade engine(box.link_path() + QStringLiteral(" : V1.0.6.6"), QString(),
                         DeviceUpgrade::ProcessType::kNormalUpgrade);
    QElapsedTimer clock;
    qint64 last_ns = -1;
    EngineRun run;
    QObject::connect(&engine, &DeviceUpgrade::burn_progress, [&](BurnStage, int) {
        const qint64 now = clock.nsecsElapsed();
        if (last_ns >= 0)
            run.per_packet_msec.append(double(now - last_ns) / 1e6);
        last_ns = now;
    });
    clock.start();
    run.result = code_of(engine.send_data_to_box(package));
    run.total_msec = double(clock.nsecsElapsed()) / 1e6;
    return run;
}

bool fixed_poll_reply(Communication &link, quint8 cmd)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kFixedPollTimeoutMsec) {
        while (link.read_data(false))
            if (link.get_frame().cmd == cmd)
                return true;
        Communication::delay_msec(kFixedPollMsec);
    }
    return false;
}

// The first packets of the package, each acknowledgement looked for only
// after a fixed pause, as a poll loop without a wake-up on arrival does.
QVector<double> fixed_poll_transfer(BoxSimulator &box, const QString &package, int packets)
{
    QVector<double> per_packet;
    QFile file(package);
    if (!file.open(QIODevice::ReadOnly))
        return per_packet;
    Communication link(std::make_unique<Uart>(box.link_path()));
    link.read_data(true);
    link.send(Protocol::kCmdChipType, QByteArray(1, char(Protocol::kChipType)));
    if (!fixed_poll_reply(link, Protocol::kCmdChipType))
        return per_packet;
    const QByteArray name = QFileInfo(package).fileName().toUtf8();
    const qint64 size = file.size();
    QByteArray header(1, char(Protocol::kChipType));
    header += name + QByteArray(2, '\0');
    header += char(size >> 16);
    header += char(size >> 8);
    header += char(size);
    link.send(Protocol::kCmdFileNameSize, header);
    if (!fixed_poll_reply(link, Protocol::kCmdFileNameSize))
        return per_packet;

    QElapsedTimer clock;
    for (int number = 1; number <= packets; ++number) {
        clock.start();
        QByteArray payload(1, char(Protocol::kChipType));
        payload += char(number & 0xFF);
        QByteArray piece = file.read(Protocol::kPacketDataSize);
        piece.append(QByteArray(Protocol::kPacketDataSize - piece.size(), char(0xFF)));
        link.send(Protocol::kCmdDataPacket, payload + piece);
        if (!fixed_poll_reply(link, Protocol::kCmdDataPacket))
            break;
        per_packet.append(double(clock.nsecsElapsed()) / 1e6);
    }
    return per_packet;
}

// Line time of what both sides sent during one transfer: they take turns, so
// the two directions add up.
// After a whole package the box reboots; the next transfer waits until it is back.
bool box_back_after_reboot(BoxSimulator &box, int reboots_before)
{
    QElapsedTimer clock;
    clock.start();
    while (box.reboot_count() <= reboots_before && clock.elapsed() < 10000)
        Communication::delay_msec(20);
    return box.reboot_count() > reboots_before;
}

double wire_msec(qint64 bytes_to_box, int packets)
{
    const qint64 replies = BoxSimulator::box_frame(Protocol::kCmdChipType, QByteArray(1, '\0')).size()
        + BoxSimulator::box_frame(Protocol::kCmdFileNameSize, QByteArray(1, '\0')).size()
        + qint64(packets) * BoxSimulator::box_frame(Protocol::kCmdDataPacket, QByteArray(2, '\0')).size();
    return double(BytePacer::line_time_ns(bytes_to_box + replies)) / 1e6;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int fixed_poll_packets = argc > 1 ? QByteArray(argv[1]).toInt() : 100;

    QTemporaryDir workdir;
    if (!workdir.isValid() || !QDir::setCurrent(workdir.path()))
        return 2;
    InstallationFolder::name_folder(workdir.path());
    // The log goes to its file in the scratch folder, as in a real run; the
    // echo is off so that the figures stay readable.
    LogSink::install();
    LogSink::set_echo_stream(nullptr);

    const QString package = build_package(workdir.path());
    if (package.isEmpty()) {
        std::fprintf(stderr, "could not build the package\n");
        return 2;
    }
    const qint64 package_size = QFileInfo(package).size();
    const int packets = int((package_size + Protocol::kPacketDataSize - 1) / Protocol::kPacketDataSize);
    std::printf("package %s: %lld bytes, %d packets\n", qPrintable(QFileInfo(package).fileName()),
                package_size, packets);

    BoxSimulator box(workdir.filePath(QStringLiteral("box")));
    if (!box.start()) {
        std::fprintf(stderr, "box simulator: %s\n", qPrintable(box.error_text()));
        return 2;
    }

    const EngineRun at_once = engine_transfer(box, package);
    if (!box_back_after_reboot(box, 0)) {
        std::fprintf(stderr, "the box did not come back after the package\n");
        return 2;
    }
    const double engine_median = median(at_once.per_packet_msec);
    std::printf("\n1. engine, acknowledgements at once: result %d, %.0f ms in all\n", at_once.result,
                at_once.total_msec);
    std::printf("   per packet: median %.3f ms, 90th percentile %.3f ms (target: median under %.1f ms)\n",
                engine_median, percentile(at_once.per_packet_msec, 0.9), kMedianTargetMsec);

    const QVector<double> fixed = fixed_poll_transfer(box, package, fixed_poll_packets);
    const double fixed_median = median(fixed);
    std::printf("\n2. fixed %d ms poll, %d packets: per packet median %.3f ms\n", kFixedPollMsec, int(fixed.size()),
                fixed_median);
    std::printf("   fixed poll / engine: %.1f times slower per packet\n",
                engine_median > 0 ? fixed_median / engine_median : 0.0);

    BoxFaults throttled;
    throttled.throttle = true;
    box.set_faults(throttled);
    box.clear_received_bytes();
    const EngineRun on_line = engine_transfer(box, package);
    const double wire = wire_msec(box.received_bytes().size(), packets);
    const double ratio = on_line.total_msec / wire;
    std::printf("\n3. engine at 115200 baud: result %d, %.0f ms; wire time of the same bytes %.0f ms\n",
                on_line.result, on_line.total_msec, wire);
    std::printf("   transfer / wire: %.4f (target: under %.2f)\n", ratio, kWireRatioTarget);

    const bool met = at_once.result == 0 && on_line.result == 0 && engine_median < kMedianTargetMsec
        && ratio < kWireRatioTarget;
    std::printf("\n%s\n", met ? "targets met" : "TARGETS MISSED");
    return met ? 0 : 1;
}
