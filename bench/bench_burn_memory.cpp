// Heap that the engine holds for a file it is about to stream to the box, as a
// ratio to the file's size, beside the same file cut into pieces with
// QIODevice::read(qint64), which reserves room for each piece to grow. Both are
// measured in the same run on the same 15 MiB file, from the allocator's own
// count of bytes in use. The engine reads the file once and keeps one copy, so
// about 1 is the expected figure.

#include "process/deviceupgrade.h"
#include "process/protocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr qint64 kFileSize = 15 * 1024 * 1024;

qint64 heap_in_use()
{
    return qint64(mallinfo2().uordblks);
}

bool write_file(const QString &path)
{
    QByteArray bytes(int(kFileSize), Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), int(kFileSize / 4));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == kFileSize;
}

double held_by_engine(const QString &path)
{
    DeviceUpgrade engine{QString(), QString()};
    const qint64 before = heap_in_use();
    if (!engine.init_upg_file_frame_list(path) || engine.total_size() != kFileSize)
        return -1;
    return double(heap_in_use() - before) / double(kFileSize);
}

double held_by_growing_reads(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const qint64 before = heap_in_use();
    QList<QByteArray> pieces;
    while (!file.atEnd())
        pieces.append(file.read(Protocol::kPacketDataSize));
    return double(heap_in_use() - before) / double(kFileSize);
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The engine's log lines are no part of what is measured.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("K7Q2_15MiB.bin"));
    if (!folder.isValid() || !write_file(path)) {
        std::fprintf(stderr, "cannot write the file to measure\n");
        return 1;
    }
    const double engine = held_by_engine(path);
    const double growing = held_by_growing_reads(path);
    if (engine < 0 || growing < 0) {
        std::fprintf(stderr, "cannot read the file to measure\n");
        return 1;
    }
    std::printf("file: %lld bytes\n", static_cast<long long>(kFileSize));
    std::printf("engine pieces / file: %.3f\n", engine);
    std::printf("read(1024) pieces / file: %.3f\n", growing);
    return 0;
}
