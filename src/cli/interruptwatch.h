#ifndef INTERRUPTWATCH_H
#define INTERRUPTWATCH_H

#include <QObject>

class QSocketNotifier;

// Turns Ctrl-C (SIGINT) and SIGTERM, or on Windows Ctrl-C, Ctrl-Break and
// the console's closing, into a signal of the event loop, so that a station
// can stop looking for boxes and still finish the upgrades it runs, instead
// of dying in the middle of them. One per process; the default handling comes
// back when it is destroyed. Each system has its own implementation file.
class InterruptWatch : public QObject
{
    Q_OBJECT

public:
    // Where the signals cannot be caught, they keep ending the process.
    explicit InterruptWatch(QObject *parent = nullptr);
    ~InterruptWatch() override;

signals:
    // Once for every signal received.
    void interrupted();

private:
    void take_signal();

    QSocketNotifier *notifier = nullptr;
};

#endif
