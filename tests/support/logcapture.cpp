/*
 * Routes Qt's messages through a static handler into the live LogCapture, found by a file-level
 * pointer because a message handler carries no object. That pointer holds one capture at a time.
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
    // The earlier handler goes back before the pointers it relied on are cleared.
    qInstallMessageHandler(previous);
    active = nullptr;
    passed_on = nullptr;
}

QStringList LogCapture::messages() const
{
    return captured;
}

int LogCapture::count(const QString &text) const
{
    int found = 0;
    for (const QString &message : captured)
        found += message.contains(text) ? 1 : 0;
    return found;
}

void LogCapture::clear()
{
    captured.clear();
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (active)
        active->captured << message;
    if (passed_on)
        passed_on(type, context, message);
}
