#ifndef REPORTPAGE_H
#define REPORTPAGE_H

#include <QByteArray>
#include <QString>

class YieldReport;

// A yield report as one self-contained HTML page: the figures, a chart of
// passes and failures per hour, a chart of failures by code and the table of
// failures. The charts are inline SVG, so the page needs no script, no font
// and no network to be read, and prints as it shows. Hours are shown in the
// time zone of the user who makes the page, and labelled so.
class ReportPage
{
public:
    static QByteArray html(const YieldReport &report, const QString &title);
    // The hours as CSV: hour (ISO 8601, UTC), local hour, attempts, failed.
    static QByteArray csv(const YieldReport &report);
};

#endif
