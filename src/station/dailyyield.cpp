#include "dailyyield.h"

#include <QtMath>

DailyYield DailyYield::of_file(const QString &path)
{
    DailyYield yield;
    yield.report.add_file(path);
    return yield;
}

double DailyYield::first_pass_yield() const
{
    return report.boxes() == 0 ? -1 : 100.0 * report.first_pass_yield();
}

// The final yield is a count of boxes over the boxes, so the product is whole.
int DailyYield::boxes_passed() const
{
    return qRound(report.final_yield() * report.boxes());
}
