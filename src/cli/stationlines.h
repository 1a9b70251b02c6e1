#ifndef STATIONLINES_H
#define STATIONLINES_H

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdio>

// What a station shows on standard error while it runs, every line stamped
// with the station's own clock: each event (a box found, a port refused, the
// database away) on a line of its own, and for each running box what it is
// doing, how far it is and for how long it has been doing it.
//
// On a terminal the boxes' lines stand under the events, one per box, and
// change in place every second. Elsewhere (a pipe, a log file) a box gets a
// line when its stage changes, at every tenth of its progress, and, when
// nothing else was said of it, a line at least every quiet_msec, so that no
// waiting box goes unmentioned for long. Without a stream it shows nothing.
class StationLines : public QObject
{
    Q_OBJECT

public:
    static constexpr int kQuietMsec = 10000;

    explicit StationLines(FILE *stream, int quiet_msec = kQuietMsec, QObject *parent = nullptr);
    ~StationLines() override;

    void event(const QString &text);
    // who: how the box is named to the operator (its port and serial),
    // shown as it stands: text from a box is escaped before it is written.
    void box_started(const QString &key, const QString &who);
    void box_stage(const QString &key, const QString &stage);
    // value on the 0..1000 scale; a box's figure never goes back.
    void box_progress(const QString &key, int value);
    void box_ended(const QString &key);

    // Takes the boxes' lines off the terminal while something else is written
    // to it (a result on standard output); the next line drawn brings them back.
    void set_aside();
    void show_again();

    static QString clock_text(qint64 msec);

private:
    struct Box
    {
        QString who;
        QString stage;
        int value = 0;
        QElapsedTimer in_stage;
        QElapsedTimer since_said;
    };

    QString box_line(const Box &box) const;
    QStringList box_lines() const;
    void say(Box &box, const QString &text);
    void redraw(const QStringList &events = {});
    void tick();

    FILE *stream;
    bool in_place;
    int quiet_msec;
    QElapsedTimer clock;
    QTimer ticks;
    QStringList order;   // the running boxes' keys, in the order they started
    QHash<QString, Box> boxes;
    int drawn = 0;       // lines on the terminal under the events
};

#endif
