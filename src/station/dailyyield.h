#ifndef DAILYYIELD_H
#define DAILYYIELD_H

#include "report/yieldreport.h"

#include <QJsonObject>
#include <QString>

// The day's counts of a station, from its record lines (one per attempt).
// A box is known by its serial number (by its port when it reports none);
// it passed when any attempt of the day verified it, and failed when none
// did; every attempt after a box's first is a retry. The first-pass yield
// is the share of boxes whose first attempt of the day passed. All of it is
// counted by the yield report of k7q2tool report, so the window and the
// report never disagree.
class DailyYield
{
public:
    // Every record line of one day's file; a line that is not a record is passed over.
    static DailyYield of_file(const QString &path);

    void add(const QJsonObject &record) { report.add_record(record); }

    int boxes() const { return report.boxes(); }
    int boxes_passed() const;
    int boxes_failed() const { return boxes() - boxes_passed(); }
    int retries() const { return report.retries(); }
    // Percent, 0..100; -1 before any box.
    double first_pass_yield() const;

private:
    YieldReport report;
};

#endif
