// k7q2tool: the upgrade tool for production lines and scripts. It runs the
// same library as the window and only presents what it reports.

#include "commanddispatcher.h"
#include "logsink.h"
#include "process/workerprocesses.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("k7q2tool"));
    CommandDispatcher dispatcher;
    dispatcher.parse(QCoreApplication::arguments());
    if (dispatcher.is_worker())
        WorkerProcesses::shield_worker();

    if (dispatcher.runs_command()) {
        LogSink::install();
        LogSink::set_log_file(dispatcher.log_path());
        // Standard output carries results only; the log stays in its file.
        LogSink::set_echo_stream(dispatcher.wants_log_echo() ? stderr : nullptr);
        LogSink::write_banner();
    }
    return dispatcher.execute();
}
