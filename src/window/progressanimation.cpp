#include "window/progressanimation.h"

#include "utilities/logentry.h"

#include <QProgressBar>

ProgressAnimation::ProgressAnimation(QProgressBar *bar, QObject *parent)
    : QObject(parent), bar(bar)
{
    timer.setInterval(kStepMsec);
    connect(&timer, &QTimer::timeout, this, &ProgressAnimation::take_step);
}

int ProgressAnimation::heading() const
{
    return is_animating() ? target : bar->value();
}

void ProgressAnimation::show(int value)
{
    if (value - heading() >= kAnimatedJump)
        animate_to(value);
    else if (is_animating() && value >= target)
        target = value;
    else
        set_now(value);
}

void ProgressAnimation::animate_to(int new_target)
{
    const int from = bar->value();
    step = float(new_target - from) / float(kSteps);
    LOG_ENTRY() << "动画进度条，从" << from << "到" << new_target;
    // A step under one unit, a gap below 100, would be cut back to the same value each time and
    // the timer would never stop.
    if (step < 1.0f) {
        set_now(new_target);
        return;
    }
    target = new_target;
    next = float(from) + step;
    timer.start();
}

// QProgressBar repaints only for a change wider than a chunk of its style
// and schedules nothing otherwise, so a bar moved in small steps may show an
// older value for as long as nothing else repaints it.
void ProgressAnimation::set_now(int value)
{
    timer.stop();
    bar->setValue(value);
    bar->update();
}

void ProgressAnimation::take_step()
{
    const int shown = int(next);
    bar->setValue(shown);
    bar->update();
    next = float(shown) + step;
    if (float(target) >= next)
        return;
    timer.stop();
    emit settled();
}
