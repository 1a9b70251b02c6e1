/*
 * Starts the graphical program, or prints its version and exits. The message handler is installed
 * before the banner and start entry so that both reach the log, then the port options are applied
 * and the windows shown before the event loop takes over.
 */
#include "logentry.h"
#include "logsink.h"
#include "toolversion.h"
#include "utilities/console.h"
#include "utilities/portoptions.h"
#include "windowmodes.h"

#include <QApplication>
#include <QTime>
#include <cstdio>
#include <cstring>

namespace {

bool asks_for_version(int argc, char *argv[])
{
    // Starts at 1 to skip the program name; the option counts in any position but must match
    // exactly.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

}

int main(int argc, char *argv[])
{
    // Answered before the application object, which needs a display.
    if (asks_for_version(argc, argv)) {
        Console::attach_to_parent();
        Console::write(stdout, ToolVersion::version_line(QStringLiteral("k7q2-upgrader")) + QLatin1Char('\n'));
        return 0;
    }
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("k7q2-upgrader"));
    LogSink::install();
    LogSink::write_banner();
    qDebug();
    // The start entry names the entry point and line as the log's readers know them.
    logentry::open_entry(__FILE__, 24, "qMain") << "app start" << Qt::endl << "start time:" << QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));

    QString port_error;
    // A bad port option is logged and the program starts all the same.
    if (!PortOptions::apply(QCoreApplication::arguments(), &port_error))
        LOG_ENTRY() << port_error;

    Q_INIT_RESOURCE(pic);
    // Declared after app, so the windows are destroyed before the application object they depend
    // on.
    WindowModes windows(QCoreApplication::arguments());
    windows.show_first();
    return app.exec();
}
