#include "window/noticeline.h"

#include "utilities/timeout.h"

#include <QDateTime>
#include <QLabel>

namespace {

constexpr int kSecondMsec = 1000;
// The line is redrawn this long after each whole second of the clock, when
// the seconds it shows (counted in whole clock seconds) have just changed.
constexpr int kPastTheSecondMsec = 20;
// What a run is doing, and how long a wait may still last, is the line an
// operator watches most: it is drawn dark, not greyed.
const char kNeutralStyle[] = "color: rgb(20, 45, 80);";
const char kWarningStyle[] = "color: rgb(200, 40, 40);";
// The sign in front of a running activity turns through these.
const char *const kTurningSigns[] = {"◐", "◓", "◑", "◒"};
constexpr int kTurningSignCount = 4;

}

NoticeLine::NoticeLine(QLabel *label, QObject *parent) : QObject(parent), label(label)
{
    warning_timer.setSingleShot(true);
    connect(&warning_timer, &QTimer::timeout, this, &NoticeLine::warning_over);
    // One redraw per second, each just after the clock's second has turned:
    // a coarse timer could come a little early or late and show a second twice
    // and skip the next.
    second_timer.setSingleShot(true);
    second_timer.setTimerType(Qt::PreciseTimer);
    connect(&second_timer, &QTimer::timeout, this, &NoticeLine::tick);
    connect(&turn_timer, &QTimer::timeout, this, &NoticeLine::turn);
}

void NoticeLine::begin_activity(const QString &text)
{
    active = true;
    warning_timer.stop();
    activity_start_epoch_msec = QDateTime::currentMSecsSinceEpoch();
    set_activity(text);
    schedule_tick();
    turn_timer.start(kTurnEveryMsec);
}

void NoticeLine::set_activity(const QString &text)
{
    set_wait(text, 0, QString());
}

void NoticeLine::set_wait(const QString &text, int bound_msec, const QString &countdown_format)
{
    activity = text;
    countdown = countdown_format;
    wait_bound_msec = bound_msec > kCountdownFromMsec ? bound_msec : 0;
    wait_clock.start();
    show_activity();
}

void NoticeLine::end_activity()
{
    active = false;
    second_timer.stop();
    turn_timer.stop();
    warning_timer.stop();
    label->hide();
}

void NoticeLine::warn(const QString &text, int msec)
{
    label->setStyleSheet(QLatin1String(kWarningStyle));
    label->setText(text);
    label->show();
    warning_timer.start(msec);
}

void NoticeLine::show_activity()
{
    if (!active || is_warning())
        return;
    const int seconds = TimeOut::whole_seconds_between(activity_start_epoch_msec, QDateTime::currentMSecsSinceEpoch());
    label->setStyleSheet(QLatin1String(kNeutralStyle));
    const QString text = QString(activity).replace(QLatin1String("%d"), QString::number(seconds));
    label->setText(QString::fromUtf8(kTurningSigns[turned]) + QLatin1Char(' ') + text + countdown_text());
    label->show();
}

QString NoticeLine::countdown_text() const
{
    if (wait_bound_msec == 0 || countdown.isEmpty())
        return QString();
    const qint64 left_msec = qMax<qint64>(0, wait_bound_msec - wait_clock.elapsed());
    const qint64 left_seconds = (left_msec + 999) / 1000;
    return QString(countdown).replace(QLatin1String("%d"), QString::number(left_seconds));
}

void NoticeLine::turn()
{
    turned = (turned + 1) % kTurningSignCount;
    show_activity();
}

void NoticeLine::tick()
{
    show_activity();
    schedule_tick();
}

void NoticeLine::schedule_tick()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    second_timer.start(int(kSecondMsec - now % kSecondMsec) + kPastTheSecondMsec);
}

void NoticeLine::warning_over()
{
    if (active)
        show_activity();
    else
        label->hide();
}
