/*
 * Turns upgrade records into yield figures and prints them as text or JSON, with optional CSV and
 * HTML files beside. The figures come either from record files or from a records database, and
 * both ways fill the same YieldReport, so what follows need not know the source. run() settles the
 * options first, then gathers, then writes the files, and prints last, so a failure at an earlier
 * step leaves no figures on standard output. The database way also fills a DatabaseReport, which
 * holds the lines per station.
 */
#include "reportcommand.h"

#include "exitstatus.h"
#include "report/reportpage.h"
#include "report/reporttime.h"
#include "report/yieldreport.h"
#include "resultprinter.h"
#include "records/databasereport.h"
#include "records/recordsdatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>

namespace {

// Heading of the HTML page only; the text and CSV results don't carry it. It is read as Latin-1
// where it is used, so a title with characters outside that set would need another conversion.
const char kTitle[] = "Upgrade yield";

// Takes a fraction, not a percentage: 0.875 becomes "87.5 %".
QString percent(double fraction)
{
    return QString::number(fraction * 100.0, 'f', 1) + QStringLiteral(" %");
}

// A negative number of seconds means there is no time to show and prints as "-"; 42.26 prints as
// "42.3 s".
QString seconds_text(double seconds)
{
    return seconds < 0 ? QStringLiteral("-") : QString::number(seconds, 'f', 1) + QStringLiteral(" s");
}

// Whole or not at all: the page or table is renamed into place once written.
QString save(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // The order matters: commit() is reached only after every byte was taken, so a failed open or
    // a short write leaves a file already at that path as it was. An empty text means success,
    // which is what write_files() tests for.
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
        "and two charts that needs no network and no script to be read.\n"
        "With --database URL the plant's records database counts the same\n"
        "figures itself, with a line per station; --station NAME (more than once\n"
        "for more) keeps those stations' attempts.");
}

// Names are given without their dashes. That --station has a meaning only beside --database is not
// expressed here; run() checks it.
QStringList ReportCommand::options() const
{
    return {QStringLiteral("since"), QStringLiteral("until"), QStringLiteral("csv"), QStringLiteral("html"),
            QStringLiteral("database"), QStringLiteral("station")};
}

int ReportCommand::run(const CommandContext &context)
{
    // Carries the first problem through the checks below: each one runs only while it is still
    // empty, so a bad --since is reported even if --until or a file is wrong too.
    QString problem;
    const QDateTime since = ReportTime::parse(context.since, &problem);
    const QDateTime until = problem.isEmpty() ? ReportTime::parse(context.until, &problem) : QDateTime();
    const QStringList files = problem.isEmpty() ? record_files(context.arguments, &problem) : QStringList();
    // Equal means both are missing or both are given, and either is wrong. A bare `report`
    // compares true with true, `report day.jsonl --database URL` false with false; with just one
    // source the two differ and the check passes.
    if (problem.isEmpty() && context.arguments.isEmpty() == context.database.isEmpty())
        problem = QStringLiteral("wrong arguments for report: record files or --database URL, one of them");
    if (problem.isEmpty() && !context.stations.isEmpty() && context.database.isEmpty())
        problem = QStringLiteral("--station needs --database URL");
    if (!problem.isEmpty()) {
        context.results.print_usage_error(problem);
        return ExitStatus::kBadUsage;
    }
    YieldReport report;
    report.set_range(since, until);
    // Built in both cases but filled only by ask_database(); when files were read it stays
    // unfilled, which is why each later use asks first whether a database was named.
    DatabaseReport stations(since, until, context.stations);
    const int status = context.database.isEmpty() ? read_files(context, files, report)
                                                  : ask_database(context, stations, report);
    if (status != ExitStatus::kSuccess)
        return status;
    // Done before anything is printed, so that a script never gets figures on standard output from
    // a run that then fails to write its files.
    const QString not_written = write_files(context, report);
    if (!not_written.isEmpty()) {
        context.results.print_failure(name(), QStringLiteral("writing"), QStringLiteral("unwritable"), not_written);
        return ExitStatus::kFailed;
    }
    // JSON output is a single object, so the stations go inside it as an array instead of
    // following as lines of their own. Without a database the "stations" field is absent, not
    // empty.
    if (context.results.is_json()) {
        QJsonObject figures = report.to_json();
        if (!context.database.isEmpty())
            figures.insert(QStringLiteral("stations"), stations_json(stations));
        context.results.print_json_line(figures);
        return ExitStatus::kSuccess;
    }
    print_text(context, report);
    if (!context.database.isEmpty())
        print_stations(context, stations);
    return ExitStatus::kSuccess;
}

int ReportCommand::read_files(const CommandContext &context, const QStringList &files, YieldReport &report)
{
    // Stops at the first file that cannot be read. The report may then hold figures of the files
    // before it, but run() returns on the failure status and doesn't use them.
    for (const QString &file : files) {
        if (!report.add_file(file)) {
            context.results.print_failure(name(), QStringLiteral("reading"), QStringLiteral("unreadable"),
                                          QStringLiteral("cannot read %1").arg(file));
            return ExitStatus::kFailed;
        }
    }
    return ExitStatus::kSuccess;
}

int ReportCommand::ask_database(const CommandContext &context, DatabaseReport &stations, YieldReport &report)
{
    // The connection lasts only for this call. Both reports are read after it is gone, so they
    // must hold their figures by the time fill() returns.
    RecordsDatabase database;
    if (!database.connect(context.database)) {
        context.results.print_failure(name(), QStringLiteral("database"), QStringLiteral("unreachable"),
                                      database.error_text());
        return ExitStatus::kFailed;
    }
    // One call fills both objects: the stations themselves and, through the pointer, the overall
    // figures. The code "refused" tells this failure from "unreachable", where no connection came
    // about.
    if (!stations.fill(database, &report)) {
        context.results.print_failure(name(), QStringLiteral("database"), QStringLiteral("refused"),
                                      stations.error_text());
        return ExitStatus::kFailed;
    }
    return ExitStatus::kSuccess;
}

QJsonArray ReportCommand::stations_json(const DatabaseReport &stations)
{
    // The yields stay fractions here, 0.875 for instance, while print_stations() shows the same
    // field as "87.5 %". Scripts read these field names, so renaming one changes the layout that
    // the schema number stands for.
    QJsonArray per_station;
    for (const DatabaseReport::StationFigures &station : stations.stations())
        per_station.append(QJsonObject{{QStringLiteral("station"), station.station},
                                       {QStringLiteral("attempts"), station.attempts},
                                       {QStringLiteral("boxes"), station.boxes},
                                       {QStringLiteral("verified"), station.verified},
                                       {QStringLiteral("failed"), station.failed},
                                       {QStringLiteral("first_pass_yield"), station.first_pass_yield},
                                       {QStringLiteral("final_yield"), station.final_yield}});
    return per_station;
}

void ReportCommand::print_stations(const CommandContext &context, const DatabaseReport &stations)
{
    context.results.print_line(QStringLiteral("per station:"));
    for (const DatabaseReport::StationFigures &station : stations.stations()) {
        // All seven values go into one arg() call, which replaces the places in a single pass.
        // With chained calls a station whose name contains "%2" would have a later value put into
        // its name.
        context.results.print_line(QStringLiteral("  %1  attempts %2  boxes %3  verified %4  failed %5  "
                                                  "first-pass yield %6  final yield %7")
                                       .arg(station.station, QString::number(station.attempts),
                                            QString::number(station.boxes), QString::number(station.verified),
                                            QString::number(station.failed), percent(station.first_pass_yield),
                                            percent(station.final_yield)));
    }
}

QStringList ReportCommand::record_files(const QStringList &paths, QString *problem)
{
    // Paths keep the order of the command line; only the entries within a folder are sorted by
    // name. A path given twice is listed twice.
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const QDir folder(path);
            // Looks at the folder itself, not at folders below it. A folder without a match adds
            // nothing and is no problem. The *.jsonl filter holds for folders only: a file named
            // directly is taken whatever its ending.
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
    // The CSV comes first, and the page is not tried once the CSV failed. If only the page fails,
    // the CSV already written stays in place. With neither option given nothing is written and the
    // empty text reports success.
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
    // seconds_text() turns a negative time into "-", so this line is printed whether or not there
    // is a time to give.
    out.print_line(QStringLiteral("verified in:       median %1, 95th percentile %2")
                       .arg(seconds_text(report.seconds_median()), seconds_text(report.seconds_p95())));
    out.print_line(QStringLiteral("per hour (local time, %1):").arg(ReportTime::zone_label()));
    for (const YieldReport::HourCount &hour : report.per_hour()) {
        out.print_line(QStringLiteral("  %1  attempts %2  failed %3")
                           .arg(ReportTime::local_hour(hour.hour), QString::number(hour.attempts),
                                QString::number(hour.failed)));
    }
    // The headings of the hours and of the failures are printed even when no line follows them.
    out.print_line(QStringLiteral("failures:"));
    for (const YieldReport::FailureCount &kind : report.failures()) {
        out.print_line(QStringLiteral("  %1 x  %2, code %3: %4")
                           .arg(QString::number(kind.count), kind.stage, kind.code, kind.reason));
    }
    // Lines that could not be read as records don't fail the run; they are named last, for example
    // "not a record: day.jsonl:12 (reason)".
    for (const YieldReport::BadLine &line : report.bad_lines())
        out.print_line(
            QStringLiteral("not a record: %1:%2 (%3)").arg(line.file, QString::number(line.line), line.reason));
}
