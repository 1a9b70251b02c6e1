/*
 * Starts a program, runs a local event loop until it finishes, fails or runs out of time, and then
 * collects its exit code and output into a value. The reading methods work on that captured output
 * alone, so they can be called in any order once run() has returned.
 */
#include "toolprocess.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QProcess>
#include <QTimer>

ToolProcess ToolProcess::run(const QString &program, const QStringList &arguments, const QString &working_dir,
                             int max_msec)
{
    QProcess process;
    process.setWorkingDirectory(working_dir);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    // A program that cannot be started emits no finished signal; without this the loop would wait
    // out the whole deadline.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    deadline.start(max_msec);
    loop.exec();

    ToolProcess result;
    // Taken before the kill below, so a run past its deadline stays unfinished and reports exit
    // code -1.
    result.finished = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
                      && process.error() != QProcess::FailedToStart;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    result.exit_code = result.finished ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QString ToolProcess::last_error_line() const
{
    // Empty parts are skipped, since the newline closing the last line would otherwise yield an
    // empty last piece.
    const QStringList lines = QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

namespace {

const QString kHintStart = QStringLiteral("Hint: ");

}

QString ToolProcess::failure_line() const
{
    const QStringList lines = QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Searched from the end: "no box\nHint: plug it in\n" gives "no box".
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->startsWith(kHintStart))
            return *line;
    }
    return QString();
}

QString ToolProcess::hint() const
{
    const QString line = last_error_line();
    return line.startsWith(kHintStart) ? line.mid(kHintStart.size()) : QString();
}

QByteArray ToolProcess::transcript() const
{
    return "exit " + QByteArray::number(exit_code) + "\n--- stdout\n" + out + "--- stderr\n" + err;
}

QJsonObject ToolProcess::json_out() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(out, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qWarning("not a JSON object (%s): %s", qPrintable(error.errorString()), out.constData());
    return document.object();
}
