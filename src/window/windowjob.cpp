/*
 * Carries a work function to a new thread and back: start() moves the anchor and the resident
 * there, stop() posts the hook call to the anchor, and end() clears the state before finished() is
 * emitted, so a listener can start the next work.
 */
#include "window/windowjob.h"

#include <QThread>

WindowJob::WindowJob(QObject *parent)
    : QObject(parent)
{
}

WindowJob::~WindowJob()
{
    if (!thread)
        return;
    stop();
    thread->wait();
}

void WindowJob::start(Work work, QObject *resident)
{
    Q_ASSERT(!thread);
    QThread *home = QThread::currentThread();
    anchor = std::make_unique<QObject>();
    thread.reset(QThread::create([this, work = std::move(work), resident, home] {
        work(stop_hook);
        stop_hook = nullptr;
        // Back to the window's thread, where its owner reads and deletes it.
        if (resident)
            resident->moveToThread(home);
    }));
    anchor->moveToThread(thread.get());
    if (resident)
        resident->moveToThread(thread.get());
    connect(thread.get(), &QThread::finished, this, &WindowJob::end, Qt::QueuedConnection);
    thread->start();
}

void WindowJob::stop()
{
    if (!anchor)
        return;
    QMetaObject::invokeMethod(
        anchor.get(),
        [this] {
            if (stop_hook)
                stop_hook();
        },
        Qt::QueuedConnection);
}

void WindowJob::end()
{
    // QThread emits finished() shortly before the thread has really ended, and a QThread must not
    // be deleted while it still runs.
    thread->wait();
    thread.reset();
    anchor.reset();
    emit finished();
}
