#ifndef LOGCAPTURE_H
#define LOGCAPTURE_H

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every diagnostic message while it exists, so a test can look for
// the entries an operation wrote. Messages are passed on to the handler that
// was installed before, so a failing test still shows its log. Messages come
// from every thread that logs (the window's jobs, a station's probes), so the
// list is kept under a lock.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList messages() const;
    // Number of messages that contain `text`.
    int count(const QString &text) const;
    bool contains(const QString &text) const { return count(text) > 0; }
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QtMessageHandler previous;
    mutable QMutex guard;
    QStringList captured;
};

#endif
