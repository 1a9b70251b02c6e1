#ifndef NOTICELINE_H
#define NOTICELINE_H

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;

// The line above the status of the visible panel. While a long operation
// runs it says, in a neutral colour, what the operation is doing and for how
// many whole seconds it has been at it, counted again every second. A warning
// takes the line in red for a few seconds and then gives it back. Anything the
// operator waits for shows itself here: begin_activity() when it starts,
// set_activity() as it moves on, end_activity() when it is over. A turning
// sign in front of the text shows that the tool is alive however long the
// progress bar stands still, and a wait longer than a few seconds also
// counts down to its bound.
class NoticeLine : public QObject
{
    Q_OBJECT

public:
    static constexpr int kCountdownFromMsec = 3000;
    static constexpr int kTurnEveryMsec = 250;

    explicit NoticeLine(QLabel *label, QObject *parent = nullptr);

    // Starts counting seconds and shows `text`, its "%d" standing for them,
    // in place of any warning.
    void begin_activity(const QString &text);
    // The operation has moved on to `text`; the seconds go on counting.
    void set_activity(const QString &text);
    // The operation waits, as `text` says, for at most bound_msec; a longer
    // wait than kCountdownFromMsec is followed by `countdown`, its "%d"
    // standing for the whole seconds left (rounded up).
    void set_wait(const QString &text, int bound_msec, const QString &countdown);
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
    void turn();
    QString countdown_text() const;

    QLabel *label;
    QTimer warning_timer;
    QTimer second_timer;
    QTimer turn_timer;
    int turned = 0;
    QString activity;
    QString countdown;
    // Monotonic: when the wait began, and how long it may last (0: no countdown).
    QElapsedTimer wait_clock;
    int wait_bound_msec = 0;
    qint64 activity_start_epoch_msec = 0;
    bool active = false;
};

#endif
