#include "interruptwatch.h"

#include <QMetaObject>
#include <atomic>
#include <windows.h>

namespace {

std::atomic<InterruptWatch *> watching {nullptr};

// The system calls this on a thread of its own; the event loop's thread
// hears of it through a queued call.
BOOL WINAPI on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
        InterruptWatch *watch = watching.load();
        if (!watch)
            return FALSE;
        QMetaObject::invokeMethod(watch, [watch] { emit watch->interrupted(); }, Qt::QueuedConnection);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

}

InterruptWatch::InterruptWatch(QObject *parent) : QObject(parent)
{
    watching.store(this);
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    watching.store(nullptr);
}
