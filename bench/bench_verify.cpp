// Time to verify a firmware set (signature, then the size and SHA-256 of
// every file), side by side in one run with sha256sum of the same files, on
// the shipped sample set and on a set of images of a few megabytes; and the
// verification's share of packing those images into a package.

#include "package/upgradepackagepacker.h"
#include "firmware/firmwareset.h"
#include "firmware/signingkey.h"
#include "firmware/truststore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// An odd count makes the median one of the measured times: of nine, the fifth smallest.
constexpr int kRepetitions = 9;

// The sizes add up to 10.25 MiB, printed below as 10.3 MiB. Keep every size a multiple of four:
// write_images fills the buffers in 32-bit words, and a remainder would stay uninitialised.
const struct {
    const char *path;
    int size;
} kImages[] = {
    {"firmware/logo/logo.bin", 256 * 1024},           {"firmware/tx/txapp.bin", 4 * 1024 * 1024},
    {"firmware/rx/en/rxapp.bin", 3 * 1024 * 1024},    {"firmware/box/boxapp.bin", 2 * 1024 * 1024},
    {"firmware/rtx/rxrtx.bin", 1024 * 1024},
};

// Sorts its own copy, so the caller's order stays. The list must not be empty, since even index 0
// would then be out of range.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Gives the median in milliseconds. The first step that fails ends the measurement with -1, so a
// failed run cannot pass for a fast one.
double median_ms(const std::function<bool()> &step)
{
    QVector<double> times;
    for (int i = 0; i < kRepetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!step())
            return -1;
        times << timer.nsecsElapsed() / 1e6;
    }
    return median(times);
}

// Listing the folder and starting the process count towards the measured time, along with the
// hashing.
bool sha256sum(const QString &folder)
{
    QStringList files;
    for (const QString &relative : FirmwareManifest::files_of_folder(folder))
        files << folder + QLatin1Char('/') + relative;
    QProcess process;
    process.start(QStringLiteral("sha256sum"), files);
    // Waits without a time limit. The result is false when the program could not start, crashed or
    // ended with a non-zero code.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool write_images(const QString &folder)
{
    // The fixed seed gives the same image bytes on every run, so runs stay comparable.
    QRandomGenerator random(7);
    for (const auto &image : kImages) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(image.path);
        QByteArray bytes(image.size, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), image.size / int(sizeof(quint32)));
        // Creates the set's own folder as well, which the configuration file written after the
        // loop relies on.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != image.size)
            return false;
    }
    QFile config(folder + QStringLiteral("/BENCH_upg.ini"));
    return config.open(QIODevice::WriteOnly) && config.write("[upgrade]\n") > 0;
}

// A verdict other than kSigned counts as a failed step. A ratio below 1 means verifying was
// faster: 12 ms against 16 ms prints 0.75.
void compare(const char *what, const QString &folder, const TrustStore &trust)
{
    const FirmwareSet set(folder);
    const double verify = median_ms([&] { return set.verify(trust).code == SetVerdict::kSigned; });
    const double sum = median_ms([&] { return sha256sum(folder); });
    std::printf("%s: verify %.2f ms   sha256sum %.2f ms   verify/sha256sum: %.2f\n", what, verify, sum,
                verify / sum);
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    TrustStore shipped_trust;
    shipped_trust.add_folder(QStringLiteral(K7_DIST_DIR "/keys"));
    compare("shipped set", QStringLiteral(K7_DIST_DIR "/internal_upg/K7Q2A"), shipped_trust);

    QTemporaryDir workdir;
    const QString folder = workdir.filePath(QStringLiteral("BENCH"));
    const SigningKey key = SigningKey::generate();
    TrustStore trust;
    QFile public_key(workdir.filePath(QStringLiteral("bench.pub")));
    QString problem;
    // The order matters: the public key is closed before add_file reads it, so that its buffered
    // bytes are on disk, and signing comes last, once the images and the configuration file exist.
    if (!workdir.isValid() || !write_images(folder) || !public_key.open(QIODevice::WriteOnly)
        || public_key.write(key.public_pem()) <= 0 || (public_key.close(), !trust.add_file(public_key.fileName()))
        || !FirmwareSet(folder).sign(key, FirmwareSet::Signing{QStringLiteral("BENCH"), QStringLiteral("BENCH_upg.ini")},
                                     problem)) {
        std::fprintf(stderr, "cannot prepare the large set: %s\n", qPrintable(problem));
        return 1;
    }
    compare("10.3 MiB set", folder, trust);

    // Arguments go in pairs of path and version; the last pair names the package, outside the
    // signed folder.
    QStringList pack_args;
    for (const auto &image : kImages)
        pack_args << folder + QLatin1Char('/') + QLatin1String(image.path) << QStringLiteral("v1.0.0.1");
    pack_args << workdir.filePath(QStringLiteral("BENCH")) + QStringLiteral("_pkg") << QStringLiteral("v1.0.0.0");
    UpgradePackagePacker packer;
    const double pack = median_ms([&] { return packer.start_pack(pack_args) == 0; });
    const FirmwareSet set(folder);
    const double verify = median_ms([&] { return set.verify(trust).code == SetVerdict::kSigned; });
    std::printf("pack %.2f ms   verify %.2f ms   verify/pack: %.1f %%\n", pack, verify, 100.0 * verify / pack);
    return 0;
}
