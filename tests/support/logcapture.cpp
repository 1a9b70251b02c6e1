/*
 * Routes Qt's message handler through a static function that stores each message in the live
 * LogCapture and then hands it to the handler installed before.
 */
#include "logcapture.h"

namespace {

LogCapture *active = nullptr;
QtMessageHandler passed_on = nullptr;

}

LogCapture::LogCapture()
{
    active = this;
    previous = qInstallMessageHandler(&LogCapture::handle);
    passed_on = previous;
}

LogCapture::~LogCapture()
{
    // Restored first, so that messages logged from here on bypass handle() before the pointers it
    // reads are cleared.
    qInstallMessageHandler(previous);
    active = nullptr;
    passed_on = nullptr;
}

QStringList LogCapture::messages() const
{
    const QMutexLocker reading(&guard);
    return captured;
}

int LogCapture::count(const QString &text) const
{
    const QMutexLocker reading(&guard);
    int found = 0;
    // A message that holds the text twice counts once.
    for (const QString &message : captured)
        found += message.contains(text) ? 1 : 0;
    return found;
}

void LogCapture::clear()
{
    const QMutexLocker writing(&guard);
    captured.clear();
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (active) {
        const QMutexLocker writing(&active->guard);
        active->captured << message;
    }
    if (passed_on)
        passed_on(type, context, message);
}
