/*
 * Turns the figures of a YieldReport into an HTML page or a CSV text. html() joins the parts in
 * page order: the table of figures, the two SVG charts, the table of failures and the list of bad
 * lines, each built as a string by a helper of its own. The helpers only read the report and share
 * the layout constants below. Texts from the records are passed through escaped() on their way
 * into the markup.
 */
#include "reportpage.h"

#include "reporttime.h"
#include "yieldreport.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace {

// Colour and word together: a chart never tells passes from failures by colour alone.
const char kPassColour[] = "#2e7d32";
const char kFailColour[] = "#c62828";
constexpr int kChartHeight = 220;
constexpr int kBarWidth = 28;
constexpr int kBarGap = 12;
// Room to the left of the first bar, where the axis line is drawn.
constexpr int kAxisMargin = 48;
constexpr int kRowHeight = 26;
constexpr int kLabelWidth = 260;
constexpr int kBarAreaWidth = 420;

// Also escapes double quotes, so the result can stand inside an attribute as well as between tags.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString percent(double fraction)
{
    return QString::number(fraction * 100.0, 'f', 1) + QStringLiteral(" %");
}

// A negative time is how the report says that no verified attempt was counted; it is shown as a
// dash.
QString seconds_text(double seconds)
{
    return seconds < 0 ? QStringLiteral("-") : QString::number(seconds, 'f', 1) + QStringLiteral(" s");
}

// Escapes both texts itself, so callers pass them plain; escaping them beforehand would show the
// entities on the page.
QString figure_row(const QString &name, const QString &value)
{
    return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(escaped(name), escaped(value));
}

QString figures_table(const YieldReport &report)
{
    QString rows;
    rows += figure_row(QStringLiteral("Attempts"), QString::number(report.attempts()));
    rows += figure_row(QStringLiteral("Boxes"), QString::number(report.boxes()));
    rows += figure_row(QStringLiteral("Verified"), QString::number(report.verified()));
    rows += figure_row(QStringLiteral("Failed"), QString::number(report.failed()));
    rows += figure_row(QStringLiteral("First-pass yield"), percent(report.first_pass_yield()));
    rows += figure_row(QStringLiteral("Final yield"), percent(report.final_yield()));
    rows += figure_row(QStringLiteral("Retries"), QString::number(report.retries()));
    rows += figure_row(QStringLiteral("Time of a verified upgrade, median"), seconds_text(report.seconds_median()));
    rows += figure_row(QStringLiteral("Time of a verified upgrade, 95th percentile"),
                       seconds_text(report.seconds_p95()));
    rows += figure_row(QStringLiteral("Lines that are not records"), QString::number(report.bad_lines().size()));
    return QStringLiteral("<table class=\"figures\">\n%1</table>\n").arg(rows);
}

// The title element is what a browser shows when the pointer rests on the bar. Colour and title
// are filled in by one arg() call, so a percent sign and digit in the title is not taken for a
// placeholder.
QString svg_rect(int x, int y, int width, int height, const char *colour, const QString &title)
{
    return QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"><title>%6</title></rect>\n")
        .arg(x).arg(y).arg(width).arg(height).arg(QLatin1String(colour), escaped(title));
}

// extra goes into the tag unescaped and must start with a space; it is meant for fixed attributes,
// not for text from records.
QString svg_text(int x, int y, const QString &text, const QString &extra = QString())
{
    return QStringLiteral("<text x=\"%1\" y=\"%2\"%3>%4</text>\n").arg(x).arg(y).arg(extra, escaped(text));
}

QString legend()
{
    return QStringLiteral("<p class=\"legend\"><span class=\"swatch\" style=\"background:%1\"></span> verified "
                          "<span class=\"swatch\" style=\"background:%2\"></span> failed</p>\n")
        .arg(QLatin1String(kPassColour), QLatin1String(kFailColour));
}

// Stacked bars, one per hour: verified attempts below, failed ones above.
QString hours_chart(const YieldReport &report)
{
    const QList<YieldReport::HourCount> hours = report.per_hour();
    if (hours.isEmpty())
        return QStringLiteral("<p>No attempts in the range.</p>\n");
    // Starts at 1 so that the divisions by most below cannot divide by zero.
    int most = 1;
    for (const YieldReport::HourCount &hour : hours)
        most = qMax(most, hour.attempts);
    // Each hour takes 40 pixels, so three hours give 48 + 3 * 40 = 168. The 70 added to the height
    // are 20 above the bars for the top label and 50 below them for the hour and the date.
    const int width = kAxisMargin + int(hours.size()) * (kBarWidth + kBarGap);
    const int height = kChartHeight + 70;
    QString body;
    body += svg_text(4, 14, QString::number(most) + QStringLiteral(" attempts"));
    body += QStringLiteral("<line x1=\"%1\" y1=\"20\" x2=\"%1\" y2=\"%2\" stroke=\"#777\"/>\n")
                .arg(kAxisMargin - 4).arg(20 + kChartHeight);
    int x = kAxisMargin;
    for (const YieldReport::HourCount &hour : hours) {
        // With most = 10, 7 passed and 3 failed, the heights are 154 and 66. The base is at 240,
        // so the green bar starts at 86 and the red one at 20, the top of the chart. Multiplying
        // before dividing keeps the integer result from collapsing to 0, and rounding down keeps
        // the pair within the chart height.
        const int passed = hour.attempts - hour.failed;
        const int pass_height = kChartHeight * passed / most;
        const int fail_height = kChartHeight * hour.failed / most;
        const int base = 20 + kChartHeight;
        const QString when = ReportTime::local_hour(hour.hour);
        body += svg_rect(x, base - pass_height, kBarWidth, pass_height, kPassColour,
                         QStringLiteral("%1: %2 verified").arg(when).arg(passed));
        body += svg_rect(x, base - pass_height - fail_height, kBarWidth, fail_height, kFailColour,
                         QStringLiteral("%1: %2 failed").arg(when).arg(hour.failed));
        body += svg_text(x + kBarWidth / 2, base + 14, hour.hour.toLocalTime().toString(QStringLiteral("HH:mm")),
                         QStringLiteral(" text-anchor=\"middle\""));
        body += svg_text(x + kBarWidth / 2, base + 28, hour.hour.toLocalTime().toString(QStringLiteral("MM-dd")),
                         QStringLiteral(" text-anchor=\"middle\" class=\"small\""));
        // Columns follow the entries of the list, not the clock: an hour missing from it leaves no
        // gap, which is why the date stands under each bar.
        x += kBarWidth + kBarGap;
    }
    // The body is filled in last, so that no later arg() searches it for placeholders.
    return QStringLiteral("<svg id=\"hours\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                          "role=\"img\" aria-label=\"Verified and failed attempts per hour\">\n%3</svg>\n")
               .arg(width).arg(height).arg(body)
           + legend();
}

QString failure_label(const YieldReport::FailureCount &kind)
{
    return QStringLiteral("%1, code %2").arg(kind.stage, kind.code);
}

// One horizontal bar per kind of failure, largest first.
QString failures_chart(const YieldReport &report)
{
    const QList<YieldReport::FailureCount> kinds = report.failures();
    if (kinds.isEmpty())
        return QStringLiteral("<p>No failures in the range.</p>\n");
    // Relies on YieldReport::failures() putting the largest count first; in another order, bars
    // could grow past their area.
    const int most = kinds.first().count;
    QString body;
    int y = 4;
    for (const YieldReport::FailureCount &kind : kinds) {
        // Counts of 6 and 3 give bars of 420 and 210 pixels. A kind too rare for a whole pixel
        // still gets one, so its row does not look empty.
        const int length = qMax(1, kBarAreaWidth * kind.count / most);
        body += svg_text(kLabelWidth - 8, y + 17, failure_label(kind), QStringLiteral(" text-anchor=\"end\""));
        body += svg_rect(kLabelWidth, y + 3, length, kRowHeight - 8, kFailColour,
                         QStringLiteral("%1: %2 failed").arg(failure_label(kind), QString::number(kind.count)));
        body += svg_text(kLabelWidth + length + 6, y + 17, QString::number(kind.count));
        y += kRowHeight;
    }
    // The extra 60 in the width leave room for the count written after the longest bar. The height
    // follows y, which has moved down one row per kind: two kinds end at 56 and give 64.
    return QStringLiteral("<svg id=\"failures\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                          "role=\"img\" aria-label=\"Failures by stage and code\">\n%3</svg>\n")
        .arg(kLabelWidth + kBarAreaWidth + 60).arg(y + 8).arg(body);
}

QString failures_table(const YieldReport &report)
{
    const QList<YieldReport::FailureCount> kinds = report.failures();
    // No message here, since failures_chart() has already said that there are none.
    if (kinds.isEmpty())
        return QString();
    QString rows;
    for (const YieldReport::FailureCount &kind : kinds) {
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td class=\"count\">%4</td></tr>\n")
                    .arg(escaped(kind.stage), escaped(kind.code), escaped(kind.reason), QString::number(kind.count));
    }
    return QStringLiteral("<table class=\"failures\">\n<tr><th>stage</th><th>code</th><th>reason</th>"
                          "<th>count</th></tr>\n%1</table>\n").arg(rows);
}

QString bad_lines_list(const YieldReport &report)
{
    if (report.bad_lines().isEmpty())
        return QString();
    QStringList places;
    // Each place reads as file:line, for example day.jsonl:17, and is escaped because a file name
    // may hold characters that mean something in HTML.
    for (const YieldReport::BadLine &line : report.bad_lines())
        places << escaped(QStringLiteral("%1:%2").arg(line.file, QString::number(line.line)));
    return QStringLiteral("<h2>Lines that are not records</h2>\n<p>%1</p>\n").arg(places.join(QStringLiteral(", ")));
}

// Goes into the page unescaped and is read as Latin-1, so it must stay plain ASCII. The classes
// count, small and swatch are set by the helpers above; rename them in both places.
const char kStyle[] =
    "body{font-family:sans-serif;margin:2em;color:#222}"
    "table{border-collapse:collapse;margin-bottom:1.5em}"
    "th,td{border:1px solid #ccc;padding:4px 10px;text-align:left}"
    "td.count{text-align:right}"
    "svg text{font-size:12px;fill:#222}svg text.small{font-size:10px;fill:#555}"
    ".swatch{display:inline-block;width:12px;height:12px;margin:0 4px 0 12px;vertical-align:middle}";

}

QByteArray ReportPage::html(const YieldReport &report, const QString &title)
{
    QString page;
    page += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    // Title and style are filled in together, so a placeholder-like text in the title stays as it
    // is.
    page += QStringLiteral("<title>%1</title>\n<style>%2</style>\n</head>\n<body>\n")
                .arg(escaped(title), QLatin1String(kStyle));
    page += QStringLiteral("<h1>%1</h1>\n").arg(escaped(title));
    page += QStringLiteral("<p>Times are local: %1. Made %2.</p>\n")
                .arg(escaped(ReportTime::zone_label()),
                     escaped(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    page += figures_table(report);
    page += QStringLiteral("<h2>Verified and failed attempts per hour</h2>\n") + hours_chart(report);
    page += QStringLiteral("<h2>Failures by stage and code</h2>\n") + failures_chart(report);
    page += failures_table(report);
    page += bad_lines_list(report);
    page += QStringLiteral("</body>\n</html>\n");
    // Must agree with the charset named in the page's head.
    return page.toUtf8();
}

QByteArray ReportPage::csv(const YieldReport &report)
{
    // The columns here and the fields in the loop must keep the same order. Dates in these formats
    // and whole numbers hold no comma, so the fields need no quotes.
    QByteArray text = "hour,local_hour,attempts,failed\n";
    for (const YieldReport::HourCount &hour : report.per_hour()) {
        text += hour.hour.toString(Qt::ISODate).toUtf8() + ',' + ReportTime::local_hour(hour.hour).toUtf8() + ','
                + QByteArray::number(hour.attempts) + ',' + QByteArray::number(hour.failed) + '\n';
    }
    return text;
}
