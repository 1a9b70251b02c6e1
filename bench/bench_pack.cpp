// Time to build a package from firmware images of a few megabytes, as a ratio
// to copying the same images with cp, both measured in the same run on the
// same files (page cache warm for both). The builder reads each image once.
// Also packing while checking every image against a signed manifest (the
// SHA-256 of the bytes packed, as an upgrade from a signed set does) against
// packing alone, interleaved in the same run.

#include "firmware/firmwaremanifest.h"
#include "firmware/setimages.h"
#include "package/upgradepackagepacker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRepetitions = 9;

const struct {
    const char *name;
    int size;
} kImages[] = {
    {"logo.bin", 256 * 1024},     {"txapp.bin", 4 * 1024 * 1024}, {"rxapp.bin", 3 * 1024 * 1024},
    {"boxapp.bin", 2 * 1024 * 1024}, {"rxrtx.bin", 1024 * 1024},
};

bool write_image(const QString &path, int size, QRandomGenerator &random)
{
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / int(sizeof(quint32)));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == size;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The builder's debug lines would otherwise go to the terminal, which is
    // no part of what is measured.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    QTemporaryDir workdir;
    if (!workdir.isValid() || !QDir::setCurrent(workdir.path()) || !QDir().mkdir("copies")) {
        std::fprintf(stderr, "cannot prepare a working folder\n");
        return 1;
    }
    QRandomGenerator random(7);
    QStringList pack_args;
    QStringList cp_args;
    qint64 total = 0;
    for (const auto &image : kImages) {
        const QString path = QStringLiteral("./") + image.name;
        if (!write_image(path, image.size, random)) {
            std::fprintf(stderr, "cannot write %s\n", image.name);
            return 1;
        }
        pack_args << path << QStringLiteral("v1.0.0.1");
        cp_args << path;
        total += image.size;
    }
    pack_args << QStringLiteral("BENCH") << QStringLiteral("v1.0.0.0");
    cp_args << QStringLiteral("copies/");

    FirmwareManifest manifest;
    manifest.files = FirmwareManifest::describe_folder(workdir.path());
    SetImages signed_images;
    signed_images.add_set(workdir.path(), &manifest);

    QVector<double> pack_ms;
    QVector<double> checked_ms;
    QVector<double> cp_ms;
    UpgradePackagePacker packer;
    UpgradePackagePacker checking_packer;
    checking_packer.set_image_check(&signed_images);
    for (int i = 0; i < kRepetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        const int result = packer.start_pack(pack_args);
        pack_ms << timer.nsecsElapsed() / 1e6;
        timer.restart();
        const int checked = checking_packer.start_pack(pack_args);
        checked_ms << timer.nsecsElapsed() / 1e6;
        if (result != 0 || checked != 0) {
            std::fprintf(stderr, "packing failed with %d, checked %d\n", result, checked);
            return 1;
        }

        QProcess cp;
        timer.restart();
        cp.start(QStringLiteral("cp"), cp_args);
        const bool copied = cp.waitForFinished(-1) && cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
        cp_ms << timer.nsecsElapsed() / 1e6;
        if (!copied) {
            std::fprintf(stderr, "cp failed: %s\n", cp.readAllStandardError().constData());
            return 1;
        }
    }

    const double pack = median(pack_ms);
    const double copy = median(cp_ms);
    std::printf("images: %d files, %.1f MiB; %d repetitions, medians\n", int(std::size(kImages)),
                total / (1024.0 * 1024.0), kRepetitions);
    std::printf("pack: %.1f ms   cp: %.1f ms   pack/cp: %.2f\n", pack, copy, pack / copy);
    const double checked = median(checked_ms);
    std::printf("verify while packing: %.1f ms   pack alone: %.1f ms   verify-while-packing/pack: %.3f (%+.1f %%)\n",
                checked, pack, checked / pack, (checked / pack - 1.0) * 100.0);
    return 0;
}
