#ifndef TOOLPROCESS_H
#define TOOLPROCESS_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// One run of a program of the installation folder (k7q2tool) as a separate
// process. The test's event loop keeps running while the program does, so a
// box simulated inside the test answers it.
struct ToolProcess
{
    int exit_code = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;

    // Runs program with arguments in working_dir and waits up to max_msec.
    static ToolProcess run(const QString &program, const QStringList &arguments, const QString &working_dir,
                           int max_msec);

    // Standard output read as one JSON object; empty, with a warning naming
    // the fault, when it is not one.
    QJsonObject json_out() const;
    // The last line the program wrote on standard error.
    QString last_error_line() const;
    // The last line on standard error that is not a hint: the failure line.
    QString failure_line() const;
    // The hint after the failure line, without its "Hint: "; empty when none.
    QString hint() const;
    // Everything it said, for the message of a failed check.
    QByteArray transcript() const;
};

#endif
