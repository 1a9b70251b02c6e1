#include "dailyyield.h"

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
