#include "reportcommand.h"

#include "exitstatus.h"
#include "report/reportpage.h"
#include "report/reporttime.h"
#include "report/yieldreport.h"
#include "resultprinter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const char kTitle[] = "Upgrade yield";

QString percent(double fraction)
{
    return QString::number(fraction * 100.0, 'f', 1) + QStringLiteral(" %");
}

QString seconds_text(double seconds)
{
    return seconds < 0 ? QStringLiteral("-") : QString::number(seconds, 'f', 1) + QStringLiteral(" s");
}

// Whole or not at all: the page or table is renamed into place once written.
QString save(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return QString();
    return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
}

}

QString ReportCommand::description() const
{
    return QStringLiteral(
        "Reads record files (the lines --record and the station window write; a\n"
        "folder stands for every *.jsonl in it) and prints what they say:\n"
        "attempts, boxes (by serial number, by port when a box reported none),\n"
        "verified and failed attempts, first-pass yield (boxes whose first\n"
        "attempt verified), final yield (boxes verified at least once), retries,\n"
        "median and 95th-percentile time of a verified upgrade, attempts and\n"
        "failures per hour, and the failures by stage and code, largest first.\n"
        "--since and --until keep the attempts that ended in that range (a date,\n"
        "or a date and time, local unless it names its offset). A line that is\n"
        "not a record is counted and named by file and line, never as a box.\n"
        "--csv FILE writes the hours as CSV; --html FILE a page with the figures\n"
        "and two charts that needs no network and no script to be read.");
}

QStringList ReportCommand::options() const
{
    return {QStringLiteral("since"), QStringLiteral("until"), QStringLiteral("csv"), QStringLiteral("html")};
}

int ReportCommand::run(const CommandContext &context)
{
    QString problem;
    const QDateTime since = ReportTime::parse(context.since, &problem);
    const QDateTime until = problem.isEmpty() ? ReportTime::parse(context.until, &problem) : QDateTime();
    const QStringList files = problem.isEmpty() ? record_files(context.arguments, &problem) : QStringList();
    if (!problem.isEmpty()) {
        context.results.print_usage_error(problem);
        return ExitStatus::kBadUsage;
    }
    YieldReport report;
    report.set_range(since, until);
    for (const QString &file : files) {
        if (!report.add_file(file)) {
            context.results.print_failure(name(), QStringLiteral("reading"), QStringLiteral("unreadable"),
                                          QStringLiteral("cannot read %1").arg(file));
            return ExitStatus::kFailed;
        }
    }
    const QString not_written = write_files(context, report);
    if (!not_written.isEmpty()) {
        context.results.print_failure(name(), QStringLiteral("writing"), QStringLiteral("unwritable"), not_written);
        return ExitStatus::kFailed;
    }
    if (context.results.is_json())
        context.results.print_json_line(report.to_json());
    else
        print_text(context, report);
    return ExitStatus::kSuccess;
}

QStringList ReportCommand::record_files(const QStringList &paths, QString *problem)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const QDir folder(path);
            for (const QString &entry : folder.entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name))
                files << folder.filePath(entry);
        } else if (info.isFile()) {
            files << path;
        } else {
            *problem = QStringLiteral("no such record file or folder: %1").arg(path);
            return {};
        }
    }
    return files;
}

QString ReportCommand::write_files(const CommandContext &context, const YieldReport &report)
{
    QString problem;
    if (!context.csv_path.isEmpty())
        problem = save(context.csv_path, ReportPage::csv(report));
    if (problem.isEmpty() && !context.html_path.isEmpty())
        problem = save(context.html_path, ReportPage::html(report, QLatin1String(kTitle)));
    return problem;
}

void ReportCommand::print_text(const CommandContext &context, const YieldReport &report)
{
    ResultPrinter &out = context.results;
    out.print_line(QStringLiteral("attempts:          %1").arg(report.attempts()));
    out.print_line(QStringLiteral("boxes:             %1").arg(report.boxes()));
    out.print_line(QStringLiteral("verified:          %1").arg(report.verified()));
    out.print_line(QStringLiteral("failed:            %1").arg(report.failed()));
    out.print_line(QStringLiteral("first-pass yield:  %1").arg(percent(report.first_pass_yield())));
    out.print_line(QStringLiteral("final yield:       %1").arg(percent(report.final_yield())));
    out.print_line(QStringLiteral("retries:           %1").arg(report.retries()));
    out.print_line(QStringLiteral("verified in:       median %1, 95th percentile %2")
                       .arg(seconds_text(report.seconds_median()), seconds_text(report.seconds_p95())));
    out.print_line(QStringLiteral("per hour (local time, %1):").arg(ReportTime::zone_label()));
    for (const YieldReport::HourCount &hour : report.per_hour()) {
        out.print_line(QStringLiteral("  %1  attempts %2  failed %3")
                           .arg(ReportTime::local_hour(hour.hour), QString::number(hour.attempts),
                                QString::number(hour.failed)));
    }
    out.print_line(QStringLiteral("failures:"));
    for (const YieldReport::FailureCount &kind : report.failures()) {
        out.print_line(QStringLiteral("  %1 x  %2, code %3: %4")
                           .arg(QString::number(kind.count), kind.stage, kind.code, kind.reason));
    }
    for (const YieldReport::BadLine &line : report.bad_lines())
        out.print_line(QStringLiteral("not a record: %1:%2").arg(line.file, QString::number(line.line)));
}
