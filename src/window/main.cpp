#include "utilities/logentry.h"
#include "utilities/logsink.h"
#include "core/toolversion.h"
#include "utilities/installationfolder.h"
#include "utilities/portoptions.h"
#include "utilities/terminaltext.h"
#include "window/windowmodes.h"

#include <QApplication>
#include <QTime>
#include <cstdio>
#include <cstring>

namespace {

const char kWindowHelp[] =
    "Usage: k7q2-upgrader [--port NAME]... [--installation DIR]\n"
    "\n"
    "The K7Q2 firmware upgrade window: Refresh finds the box on the serial\n"
    "ports and shows its model and version; Upgrade packs the firmware the\n"
    "installation ships for the box's units, sends it, follows the box while it\n"
    "upgrades and checks the versions its units report. k7q2tool does the same\n"
    "without a window.\n"
    "\n"
    "Options:\n"
    "  --port NAME      also probe this port, which the system does not list (a\n"
    "                   pseudo-terminal, a network bridge); may be given more\n"
    "                   than once\n"
    "  --installation DIR\n"
    "                   the installation folder (ini/, internal_upg/) to use\n"
    "                   instead of the program's own or ../share/k7q2-upgrader;\n"
    "                   the K7Q2_INSTALLATION environment variable does the same\n"
    "  --station        open the station of a production line (a tile per port,\n"
    "                   each box upgraded as it is plugged in) instead of the\n"
    "                   panel\n"
    "  -h, --help       this help\n"
    "  -V, --version    the program's version\n";

// The value of "--installation DIR" or "--installation=DIR"; empty when not given.
QString named_installation(const QStringList &arguments)
{
    // The first match wins. With the "=" form the value starts one past the option's 14
    // characters: "--installation=/opt/k7" gives mid(15), "/opt/k7".
    const QString option = QStringLiteral("--installation");
    for (int i = 1; i < arguments.size(); ++i) {
        // As the last argument the option has no value to take, so the loop ends and the result is
        // empty, as if it had not been given.
        if (arguments.at(i) == option && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (arguments.at(i).startsWith(option + QLatin1Char('=')))
            return arguments.at(i).mid(option.size() + 1);
    }
    return QString();
}

// Works on the raw argv because QCoreApplication::arguments() needs the application object; it
// matches whole arguments only.
bool asks_for(int argc, char *argv[], const char *short_name, const char *long_name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], short_name) == 0 || std::strcmp(argv[i], long_name) == 0)
            return true;
    }
    return false;
}

}

int main(int argc, char *argv[])
{
    // Answered before the application object, which needs a display.
    if (asks_for(argc, argv, "-h", "--help")) {
        TerminalText::attach_to_parent_console();
        TerminalText::write(stdout, QString::fromUtf8(kWindowHelp));
        return 0;
    }
    if (asks_for(argc, argv, "-V", "--version")) {
        TerminalText::attach_to_parent_console();
        TerminalText::write(stdout, ToolVersion::version_line(QStringLiteral("k7q2-upgrader")) + QLatin1Char('\n'));
        return 0;
    }
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("k7q2-upgrader"));
    const QString installation = named_installation(QCoreApplication::arguments());
    if (!installation.isEmpty())
        InstallationFolder::name_folder(installation);
    LogSink::install();
    LogSink::write_banner();
    qDebug();
    // The start entry names the entry point and line as the log's readers know them.
    logentry::open_entry(__FILE__, 24, "qMain") << "app start" << Qt::endl << "start time:" << QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));

    QString port_error;
    if (!PortOptions::apply(QCoreApplication::arguments(), &port_error))
        LOG_ENTRY() << port_error;
    PortOptions::apply_banned_ports();

    Q_INIT_RESOURCE(pic);
    WindowModes windows(QCoreApplication::arguments());
    windows.show_first();
    return app.exec();
}
