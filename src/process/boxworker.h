#ifndef BOXWORKER_H
#define BOXWORKER_H

#include "process/portprobe.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

// One box upgraded by a child process of k7q2tool ("upgrade --worker --port
// PORT"; the station window names the k7q2tool beside it as the program), which runs the window's upgrade flow for that box alone and reports
// its stages, progress and outcome on its standard output (WorkerChannel).
// A child of its own per box, rather than a thread, so that one box's crash
// or hang never touches another: a child that dies, or runs past the limit,
// ends as a failure of its own box only.
//
// The child ignores the interrupt and termination signals: Ctrl-C in a
// terminal reaches the whole foreground process group, and a box must not be
// left half-upgraded because the station was asked to stop. The station
// decides when to stop, and waits for its workers. A station that dies
// takes its workers with it (StationWatch): the child's standard input is a
// pipe the station holds open and never writes to.
class BoxWorker : public QObject
{
    Q_OBJECT

public:
    // What a worker that ends without an outcome reports as its stage, with
    // its exit status as the code, or one of these.
    static constexpr const char *kWorkerStage = "worker";
    static constexpr int kCrashedCode = -1;
    static constexpr int kOverLimitCode = -2;

    // shared_arguments: the options every worker gets (--config, --log);
    // program: k7q2tool, this program itself when empty.
    BoxWorker(const PortProbe &box, const QStringList &shared_arguments, QObject *parent = nullptr,
              const QString &program = QString());
    ~BoxWorker() override;

    void start();
    // Stops the child now; it ends as a failure with this reason.
    void cancel(const QString &reason);
    const PortProbe &box() const { return probed; }
    int progress() const { return value; }
    bool is_running() const { return process.state() != QProcess::NotRunning; }

    // The longest a worker may run before it is stopped: far beyond any
    // upgrade's own deadlines, which end every run that the box stalls.
    static constexpr int kLimitMsec = 60 * 60 * 1000;

signals:
    void stage_changed(const QString &stage);
    void progress_changed(int value);
    // Exactly once, when the child has ended; never from the destructor.
    void finished(const QJsonObject &outcome);

private:
    void read_output();
    void read_errors();
    void ended();
    void stop_over_limit();
    QJsonObject failure(int code, const QString &reason) const;

    PortProbe probed;
    QString program;
    QStringList arguments;
    QProcess process;
    QTimer limit;
    QElapsedTimer clock;
    QJsonObject outcome;
    QByteArray last_error_line;
    QString cancel_reason;
    int value = 0;
    bool over_limit = false;
    bool reported = false;
};

#endif
