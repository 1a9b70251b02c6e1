// The yield report over a million record lines, beside jq picking the
// verified lines of the same file, measured in one run on the same file with
// the page cache warm for both: the report does more (every figure of the
// report) and should still take no longer. Then the report's peak resident
// memory over a tenth of the lines and over all of them, for the same boxes:
// what it keeps grows with the boxes, not with the lines.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLines = 1000000;
constexpr int kBoxes = 20000;
constexpr int kRepetitions = 3;

struct Run
{
    double seconds = 0;
    long max_resident_kb = 0;
    bool good = false;
};

// One run of a program with its standard output thrown away, timed, with
// its peak resident memory.
Run run(const std::vector<QByteArray> &arguments)
{
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout))
            _exit(126);
        execv(argv.front(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return {clock.nsecsElapsed() / 1e9, usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

double median_seconds(const std::vector<QByteArray> &arguments, bool *good)
{
    std::vector<double> seconds;
    for (int i = 0; i < kRepetitions; ++i) {
        const Run one = run(arguments);
        *good = *good && one.good;
        seconds.push_back(one.seconds);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds.at(seconds.size() / 2);
}

QByteArray record_line(int index)
{
    const bool verified = index % 17 != 0;
    QJsonObject record{{"schema", 1},
                       {"result", verified ? "verified" : "failed"},
                       {"time", QDateTime::fromSecsSinceEpoch(1796000000 + index * 3LL, Qt::UTC).toString(Qt::ISODate)},
                       {"port", QStringLiteral("/dev/ttyUSB%1").arg(index % 16)},
                       {"device", QStringLiteral("/dev/ttyUSB%1 : V1.0.6.6").arg(index % 16)},
                       {"model", "K7Q2A"},
                       {"version", "V1.0.6.6"},
                       {"serial", QStringLiteral("SN%1").arg(index % kBoxes, 8, 10, QLatin1Char('0'))},
                       {"stage", verified ? "" : "burning"},
                       {"code", verified ? 0 : -6},
                       {"reason", verified ? "" : "the box refused the package"},
                       {"seconds", 40.0 + index % 200 / 10.0}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

bool write_records(const QString &path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < lines; ++i) {
        if (file.write(record_line(i)) < 0)
            return false;
    }
    return true;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString jq = QStandardPaths::findExecutable(QStringLiteral("jq"));
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
    QTemporaryDir work;
    if (jq.isEmpty() || !work.isValid()) {
        std::fprintf(stderr, "needs jq and a temporary folder\n");
        return 1;
    }
    const QString all = work.filePath(QStringLiteral("records.jsonl"));
    const QString tenth = work.filePath(QStringLiteral("tenth.jsonl"));
    if (!write_records(all, kLines) || !write_records(tenth, kLines / 10)) {
        std::fprintf(stderr, "cannot write the record files\n");
        return 1;
    }
    const QByteArray tool = QByteArrayLiteral(K7_DIST_DIR "/k7q2tool");
    const QByteArray log = work.filePath(QStringLiteral("tool.log")).toUtf8();
    const auto report = [&](const QString &file) {
        return std::vector<QByteArray>{tool, "report", "--json", "--log", log, file.toUtf8()};
    };
    const QByteArray pipeline = QStringLiteral("'%1' -c 'select(.result == \"verified\")' '%2' | wc -l").arg(jq, all).toUtf8();
    const std::vector<QByteArray> jq_run{shell.toUtf8(), "-c", pipeline};

    run(report(all));   // the page cache warm for both
    bool good = true;
    const double report_seconds = median_seconds(report(all), &good);
    const double jq_seconds = median_seconds(jq_run, &good);
    const Run small = run(report(tenth));
    const Run large = run(report(all));
    if (!good || !small.good || !large.good) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("%d record lines, %d boxes, median of %d runs\n", kLines, kBoxes, kRepetitions);
    std::printf("report: %.2f s, jq select | wc -l: %.2f s, report / jq: %.3f (target at most 1.0)\n",
                report_seconds, jq_seconds, report_seconds / jq_seconds);
    std::printf("peak resident: %ld kB over %d lines, %ld kB over %d lines, ratio %.3f for 10x the lines\n",
                small.max_resident_kb, kLines / 10, large.max_resident_kb, kLines,
                double(large.max_resident_kb) / double(small.max_resident_kb));
    return 0;
}
