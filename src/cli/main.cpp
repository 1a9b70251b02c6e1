// k7q2tool: the upgrade tool for production lines and scripts. It runs the
// same library as the window and only presents what it reports.

#include "commanddispatcher.h"
#include "logsink.h"
#include "utilities/installationfolder.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

namespace {

// A worker upgrades one box for a station and ends only when that box's
// upgrade has ended: Ctrl-C, a termination request or a closed terminal
// reach the station, which decides; a station gone leaves nobody to read,
// but the box still gets its whole upgrade.
void ignore_stop_signals()
{
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(number, SIG_IGN);
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("k7q2tool"));
    CommandDispatcher dispatcher;
    dispatcher.parse(QCoreApplication::arguments());
    if (dispatcher.is_worker())
        ignore_stop_signals();

    if (dispatcher.runs_command()) {
        if (!dispatcher.installation_folder().isEmpty())
            InstallationFolder::name_folder(dispatcher.installation_folder());
        LogSink::install();
        LogSink::set_log_file(dispatcher.log_path());
        // Standard output carries results only; the log stays in its file.
        LogSink::set_echo_stream(dispatcher.wants_log_echo() ? stderr : nullptr);
        LogSink::write_banner();
    }
    return dispatcher.execute();
}
