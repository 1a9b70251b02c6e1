#ifndef WINDOWJOB_H
#define WINDOWJOB_H

#include <QObject>

#include <functional>
#include <memory>

class QThread;

// Runs one long piece of work of the window (a refresh, an upgrade, a burn)
// on a thread of its own, so the window's thread only draws and answers the
// operator. The work talks to the box through objects it makes on that
// thread, or through the one object it is handed, which lives there while the
// work runs; what it reports reaches the window through queued signals.
// finished() comes on the window's thread once the work has returned and its
// thread has ended, after everything the work reported before.
class WindowJob : public QObject
{
    Q_OBJECT

public:
    // What stops the work where it stands; set by the work, on its thread.
    using StopHook = std::function<void()>;
    using Work = std::function<void(StopHook &stop)>;

    explicit WindowJob(QObject *parent = nullptr);
    // Stops a work still running and waits for its thread to end.
    ~WindowJob() override;

    // Starts `work` on a new thread; `resident`, when given, has no parent
    // and is moved to that thread for the time of the work.
    void start(Work work, QObject *resident = nullptr);
    bool is_running() const { return thread != nullptr; }
    // Asks the running work to stop: its stop hook is called on its own
    // thread, at the next wait it makes. Nothing when none runs.
    void stop();

signals:
    void finished();

private:
    void end();

    std::unique_ptr<QThread> thread;
    // Lives on the work's thread, where the stop hook is called.
    std::unique_ptr<QObject> anchor;
    StopHook stop_hook;
};

#endif
