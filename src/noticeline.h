#ifndef NOTICELINE_H
#define NOTICELINE_H

#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;

// The line above the status of the visible panel. While a long operation
// runs it says, in a neutral colour, what the operation is doing and for how
// many whole seconds it has been at it, counted again every second. A warning
// takes the line in red for a few seconds and then gives it back. Anything the
// operator waits for shows itself here: begin_activity() when it starts,
// set_activity() as it moves on, end_activity() when it is over.
class NoticeLine : public QObject
{
    Q_OBJECT

public:
    explicit NoticeLine(QLabel *label, QObject *parent = nullptr);

    // Starts counting seconds and shows `text`, its "%d" standing for them,
    // in place of any warning.
    void begin_activity(const QString &text);
    // The operation has moved on to `text`; the seconds go on counting.
    void set_activity(const QString &text);
    // The operation is over: the line is hidden, a warning with it.
    void end_activity();

    // `text` in red for `msec`; then the activity again, or an empty line.
    void warn(const QString &text, int msec);

private:
    bool is_warning() const { return warning_timer.isActive(); }
    void show_activity();
    void tick();
    void schedule_tick();
    void warning_over();

    QLabel *label;
    QTimer warning_timer;
    QTimer second_timer;
    QString activity;
    qint64 activity_start_epoch_msec = 0;
    bool active = false;
};

#endif
