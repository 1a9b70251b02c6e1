#ifndef PROGRESSANIMATION_H
#define PROGRESSANIMATION_H

#include <QObject>
#include <QTimer>

class QProgressBar;

// Moves a progress bar to the values a run reports. A large jump is spread
// over a hundred short steps so the operator sees the bar move instead of
// leaping; each step advances by the whole part of the hundredth, so the bar
// stops at the last value not above the target. The steps come from a timer:
// the window's thread goes on drawing and answering meanwhile.
class ProgressAnimation : public QObject
{
    Q_OBJECT

public:
    static constexpr int kAnimatedJump = 100;
    static constexpr int kSteps = 100;
    static constexpr int kStepMsec = 5;

    explicit ProgressAnimation(QProgressBar *bar, QObject *parent = nullptr);

    // A reported value: animated when it is a large jump up from what the bar
    // is heading for; a little above it, where an animation under way ends;
    // else (a drop, such as a box's failure code) shown at once.
    void show(int value);
    // Animates from the bar's value up to target.
    void animate_to(int target);
    // Shows value at once; an animation under way stops.
    void set_now(int value);
    bool is_animating() const { return timer.isActive(); }
    // Where the bar is heading: the target of an animation, else its value.
    int heading() const;

signals:
    // The animation has taken its last step.
    void settled();

private:
    void take_step();

    QProgressBar *bar;
    QTimer timer;
    int target = 0;
    float step = 0.0f;
    float next = 0.0f;
};

#endif
