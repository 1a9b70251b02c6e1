// k7q2tool: the upgrade tool for production lines and scripts. It runs the
// same library as the window and only presents what it reports.

#include "commanddispatcher.h"
#include "exitstatus.h"
#include "utilities/logentry.h"
#include "utilities/logsink.h"
#include "process/workerprocesses.h"
#include "stationwatch.h"
#include "utilities/installationfolder.h"
#include "utilities/portoptions.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// A station gone leaves nobody to record the box's result and would leave
// the box held: the worker stops at once, and its port closes with it.
void end_with_station(StationWatch &station)
{
    QObject::connect(&station, &StationWatch::station_gone, [] {
        LOG_ENTRY() << "station gone, worker stops";
        std::_Exit(ExitStatus::kFailed);
    });
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("k7q2tool"));
    CommandDispatcher dispatcher;
    dispatcher.parse(QCoreApplication::arguments());
    std::unique_ptr<StationWatch> station;
    if (dispatcher.is_worker()) {
        WorkerProcesses::shield_worker();
        station = std::make_unique<StationWatch>();
        end_with_station(*station);
    }

    if (dispatcher.runs_command()) {
        if (!dispatcher.installation_folder().isEmpty())
            InstallationFolder::name_folder(dispatcher.installation_folder());
        LogSink::install();
        LogSink::set_log_file(dispatcher.log_path());
        // Standard output carries results only; the log stays in its file.
        LogSink::set_echo_stream(dispatcher.wants_log_echo() ? stderr : nullptr);
        LogSink::write_banner();
        PortOptions::apply_banned_ports();
    }
    return dispatcher.execute();
}
