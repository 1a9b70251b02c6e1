/*
 * Carries a signal out of its handler and into the event loop through a socket pair. The handler
 * writes one byte to one end; the notifier on the other end wakes the loop, which reads the byte
 * and emits interrupted.
 */
#include "interruptwatch.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only write a byte; the event loop reads it.
int signal_socket[2] = {-1, -1};
const int kWatchedSignals[] = {SIGINT, SIGTERM};

void on_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signal_socket[1], &byte, 1);
}

}

InterruptWatch::InterruptWatch(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signal_socket) != 0)
        return;
    notifier = new QSocketNotifier(signal_socket[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InterruptWatch::take_signal);
    // The handlers go in last, when the socket they write to exists.
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kWatchedSignals)
        ::sigaction(number, &action, nullptr);
}

InterruptWatch::~InterruptWatch()
{
    // Default handling comes back first, so no handler writes to an end closed below.
    for (int number : kWatchedSignals)
        ::signal(number, SIG_DFL);
    delete notifier;
    for (int &end : signal_socket) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void InterruptWatch::take_signal()
{
    char byte = 0;
    if (::read(signal_socket[0], &byte, 1) == 1)
        emit interrupted();
}
