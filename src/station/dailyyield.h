#ifndef DAILYYIELD_H
#define DAILYYIELD_H

#include <QHash>
#include <QJsonObject>
#include <QString>

// The day's counts of a station, from its record lines (one per attempt):
// attempts that passed and failed, and the first-pass yield, the share of
// boxes (by serial number, by port when a box reports none) whose first
// attempt of the day passed.
class DailyYield
{
public:
    // Every record line of one day's file; a line that is not a record is passed over.
    static DailyYield of_file(const QString &path);

    void add(const QJsonObject &record);

    int passed() const { return passes; }
    int failed() const { return failures; }
    int boxes() const { return int(first_pass.size()); }
    // Percent, 0..100; -1 before any box.
    double first_pass_yield() const;

private:
    static QString box_key(const QJsonObject &record);

    int passes = 0;
    int failures = 0;
    QHash<QString, bool> first_pass;   // box → whether its first attempt passed
};

#endif
