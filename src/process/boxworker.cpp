/*
 * Runs one box's upgrade in a child process and turns whatever becomes of that child into a single
 * outcome record. Lines on its standard output become stage and progress signals as they arrive,
 * while an outcome line is only stored until the process is gone. Cancelling and the time limit
 * just note their cause and kill the child; ended() then picks the stored outcome or builds a
 * failure from those notes.
 */
#include "boxworker.h"

#include "boxoutcome.h"
#include "workerchannel.h"
#include "workerprocesses.h"

#include <QCoreApplication>

BoxWorker::BoxWorker(const PortProbe &box, const QStringList &shared_arguments, QObject *parent,
                     const QString &program)
    : QObject(parent), probed(box), program(program.isEmpty() ? QCoreApplication::applicationFilePath() : program)
{
    arguments << QStringLiteral("upgrade") << QStringLiteral("--worker") << QStringLiteral("--port") << box.port
              << shared_arguments;
    // Kept apart so that error text cannot land among the lines that read_output() decodes.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&process, &QProcess::readyReadStandardOutput, this, &BoxWorker::read_output);
    connect(&process, &QProcess::readyReadStandardError, this, &BoxWorker::read_errors);
    connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &BoxWorker::ended);
    // QProcess emits no finished signal when the start itself fails, so that case has to call
    // ended() here; a crash is followed by finished and needs nothing.
    connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended();
    });
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, &BoxWorker::stop_over_limit);
}

// A worker destroyed with its child running says nothing: the child's end
// must not reach an owner that is itself being torn down.
BoxWorker::~BoxWorker()
{
    process.disconnect(this);
    reported = true;
    if (is_running()) {
        process.kill();
        process.waitForFinished();
    }
}

void BoxWorker::start()
{
    // Both timers start before the child, because a failed start may reach ended() from inside the
    // call below: failure() reads the clock there, and the limit must already be running to be
    // stopped.
    clock.start();
    limit.start(kLimitMsec);
    WorkerProcesses::start(process, program, arguments);
}

void BoxWorker::read_output()
{
    // A line still lacking its end stays buffered until the rest arrives.
    while (process.canReadLine()) {
        const WorkerChannel::Event event = WorkerChannel::read_line(process.readLine());
        switch (event.kind) {
        case WorkerChannel::Event::kStage:
            emit stage_changed(event.stage);
            break;
        case WorkerChannel::Event::kProgress:
            value = event.value;
            emit progress_changed(value);
            break;
        case WorkerChannel::Event::kOutcome:
            outcome = event.outcome;
            break;
        case WorkerChannel::Event::kUnknown:
            break;
        }
    }
}

void BoxWorker::read_errors()
{
    const QList<QByteArray> lines = process.readAllStandardError().split('\n');
    for (const QByteArray &line : lines) {
        // Text ending in a newline splits into a last empty piece: "a\nb\n" gives "a", "b" and "",
        // and "b" must remain.
        if (!line.trimmed().isEmpty())
            last_error_line = line.trimmed();
    }
}

void BoxWorker::ended()
{
    if (reported)
        return;
    reported = true;
    limit.stop();
    // Output may still be buffered when the child ends, and the outcome may be in it.
    read_output();
    read_errors();
    if (outcome.isEmpty()) {
        // A killed child also counts as a crash exit, so the causes noted before the kill are
        // tested first.
        if (!cancel_reason.isEmpty())
            outcome = failure(kCrashedCode, cancel_reason);
        else if (over_limit)
            outcome = failure(kOverLimitCode, QStringLiteral("the worker ran past its limit of %1 minutes and was stopped")
                                                  .arg(kLimitMsec / 60000));
        else if (process.error() == QProcess::FailedToStart)
            outcome = failure(kCrashedCode, QStringLiteral("the worker could not be started: ") + process.errorString());
        else if (process.exitStatus() == QProcess::CrashExit)
            outcome = failure(kCrashedCode, QStringLiteral("the worker crashed"));
        else
            outcome = failure(process.exitCode(), QStringLiteral("the worker ended with exit status %1 and no outcome")
                                                      .arg(process.exitCode()));
    }
    emit finished(outcome);
}

void BoxWorker::cancel(const QString &reason)
{
    cancel_reason = reason;
    process.kill();
}

void BoxWorker::stop_over_limit()
{
    over_limit = true;
    process.kill();
}

QJsonObject BoxWorker::failure(int code, const QString &reason) const
{
    BoxOutcome failed;
    failed.box = probed;
    failed.stage = QLatin1String(kWorkerStage);
    failed.code = code;
    failed.reason = last_error_line.isEmpty() ? reason
                                              : reason + QStringLiteral("; it said: ") + QString::fromUtf8(last_error_line);
    failed.ended = QDateTime::currentDateTime();
    failed.seconds = clock.elapsed() / 1000.0;
    return failed.record().to_json();
}
