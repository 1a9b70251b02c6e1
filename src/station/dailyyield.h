#ifndef DAILYYIELD_H
#define DAILYYIELD_H

#include "report/yieldreport.h"

#include <QJsonObject>
#include <QString>

// The day's counts of a station, from its record lines (one per attempt):
// attempts that passed and failed, and the first-pass yield, the share of
// boxes (by serial number, by port when a box reports none) whose first
// attempt of the day passed. Counted by the yield report of k7q2tool report,
// so the window and the report never disagree.
class DailyYield
{
public:
    // Every record line of one day's file; a line that is not a record is passed over.
    static DailyYield of_file(const QString &path);

    void add(const QJsonObject &record) { report.add_record(record); }

    int passed() const { return report.verified(); }
    int failed() const { return report.failed(); }
    int boxes() const { return report.boxes(); }
    // Percent, 0..100; -1 before any box.
    double first_pass_yield() const;

private:
    YieldReport report;
};

#endif
