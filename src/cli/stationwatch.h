#ifndef STATIONWATCH_H
#define STATIONWATCH_H

#include <QObject>

class QSocketNotifier;

// A worker lives only as long as its station. The station holds the write
// end of the worker's standard input and never writes to it: when the
// station ends, however it ends (kill -9 included), the worker reads the end
// of that input. On Linux the system also ends the worker when its parent
// dies, even while it is blocked in a write; elsewhere the input alone tells.
// Either way the worker stops at once, its port closes with it, and a new
// run can take the box.
class StationWatch : public QObject
{
    Q_OBJECT

public:
    explicit StationWatch(QObject *parent = nullptr);

signals:
    void station_gone();

private:
    void read_input();

    QSocketNotifier *notifier = nullptr;
};

#endif
