#include "bytepacer.h"

#include "utilities/serialline.h"

#include <QtMath>

namespace {

// A start bit, eight data bits and a stop bit.
constexpr qint64 kBitsPerByte = 10;
// Throttled bytes leave in slices this small, so a long frame trickles out
// the way it does on a real line instead of arriving all at once late.
constexpr int kThrottleSliceBytes = 32;
constexpr qint64 kNsPerMs = 1000000;

}

BytePacer::BytePacer(QObject *parent) : QObject(parent), timer(this)
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &BytePacer::release_due);
    clock.start();
}

qint64 BytePacer::line_time_ns(qint64 bytes)
{
    return bytes * kBitsPerByte * 1000000000LL / SerialLine::kBaudRate;
}

void BytePacer::set_throttled(bool on)
{
    throttled = on;
}

void BytePacer::push(const QByteArray &bytes, int delay_ms)
{
    if (bytes.isEmpty())
        return;
    const qint64 now = clock.nsecsElapsed();
    const qint64 after = waiting.isEmpty() ? now : qMax(now, last_due_ns);
    last_due_ns = after + qint64(qMax(0, delay_ms)) * kNsPerMs;
    waiting.enqueue({last_due_ns, bytes});
    if (waiting.size() == 1)
        schedule_at(throttled ? qMax(last_due_ns, line_free_ns) : last_due_ns);
}

void BytePacer::clear()
{
    waiting.clear();
    timer.stop();
}

bool BytePacer::is_idle() const
{
    return waiting.isEmpty();
}

void BytePacer::schedule_at(qint64 when_ns)
{
    const qint64 wait_ns = when_ns - clock.nsecsElapsed();
    timer.start(wait_ns <= 0 ? 0 : int((wait_ns + kNsPerMs - 1) / kNsPerMs));
}

void BytePacer::release_due()
{
    while (!waiting.isEmpty()) {
        const qint64 now = clock.nsecsElapsed();
        Chunk &head = waiting.head();
        const qint64 ready_ns = throttled ? qMax(head.due_ns, line_free_ns) : head.due_ns;
        if (ready_ns > now) {
            schedule_at(ready_ns);
            return;
        }
        QByteArray out;
        if (throttled) {
            // An idle line (the chunk fell due after the line went free)
            // starts counting from now; a busy one from where its last slice
            // ended, however late the timer fired, so that timer lateness on
            // a loaded machine does not slow the rate.
            if (head.due_ns > line_free_ns)
                line_free_ns = now;
            out = head.bytes.left(kThrottleSliceBytes);
            head.bytes.remove(0, out.size());
            line_free_ns += line_time_ns(out.size());
        } else {
            out = head.bytes;
            head.bytes.clear();
        }
        if (head.bytes.isEmpty())
            waiting.dequeue();
        emit released(out);
    }
}
