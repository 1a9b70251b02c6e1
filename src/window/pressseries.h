#ifndef PRESSSERIES_H
#define PRESSSERIES_H

#include <QElapsedTimer>
#include <QList>

// The hidden entry to the direct burn: six presses on the window within any
// one second. The second is counted back from each press, so earlier
// presses, however spread, never spoil a series; a series that completes is
// used up.
class PressSeries
{
public:
    static constexpr int kPresses = 6;
    static constexpr int kWithinMsec = 1000;

    PressSeries();
    // Notes a press; true when it completes a series.
    bool press();

private:
    QElapsedTimer clock;
    QList<qint64> recent;
};

#endif
