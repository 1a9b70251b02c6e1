#include "commanddispatcher.h"

#include "burncommand.h"
#include "exitstatus.h"
#include "inspectcommand.h"
#include "packcommand.h"
#include "portscommand.h"
#include "progressprinter.h"
#include "resultprinter.h"
#include "scancommand.h"
#include "toolversion.h"
#include "upgradeboxcommand.h"
#include "utilities/portoptions.h"

#include <cstdio>

namespace {

const QString kHelp = QStringLiteral("--help");
const QString kShortHelp = QStringLiteral("-h");
const QString kJson = QStringLiteral("--json");
const QString kVerbose = QStringLiteral("--verbose");
const QString kVersion = QStringLiteral("--version");
const QString kLog = QStringLiteral("--log");
const QString kConfig = QStringLiteral("--config");
const QString kPort = QStringLiteral("--port");
const QString kEndOfOptions = QStringLiteral("--");

const char kCommonOptions[] =
    "Options of every command:\n"
    "  --port NAME    also probe this port (a pseudo-terminal, a network bridge);\n"
    "                 may be given more than once; --port=NAME works too\n"
    "  --verbose      echo the log on standard error as well\n"
    "  --log FILE     write the log to FILE instead of its usual place\n"
    "  --help, -h     this help\n"
    "  --version      the tool's version\n";

const char kOutputsAndStatus[] =
    "Results go to standard output; progress and failures to standard error\n"
    "(a bar on a terminal, plain lines otherwise). The installation folder,\n"
    "which holds ini/K7Q2A_upgrader.ini and internal_upg/, is the working\n"
    "directory when it holds them, else the tool's own folder, else\n"
    "../share/k7q2-upgrader beside it. The log is appended to debuglog.log\n"
    "there, or in ~/.local/state/k7q2-upgrader/ when that folder may not be\n"
    "written; built packages then go to ~/.cache/k7q2-upgrader/. The log is not\n"
    "echoed unless --verbose is given, so standard output holds only results.\n"
    "\n"
    "Exit status:\n"
    "  0  done (for upgrade: the units report the packed versions)\n"
    "  1  failed; one line on standard error reads\n"
    "     \"k7q2tool COMMAND: failed at STAGE, code CODE: REASON\"\n"
    "  2  the command line was not understood, or what it names cannot be\n"
    "     used (burn: a missing, unreadable or empty file, a folder, 16 MiB or\n"
    "     more; pack: a version not of the form vD.D.D.D); nothing was done\n"
    "  3  no box answered on any port\n"
    "  4  the settings file or its language is missing\n"
    "  5  a port could not be opened, so no box could be worked on: another\n"
    "     program holds it (another run, the window, a terminal program) or\n"
    "     this user may not open it; one line per port reads \"k7q2tool\n"
    "     COMMAND: failed at port, code held: ...\" or \"code forbidden: ...\"\n"
    "     with the remedy (for forbidden: the dialout group, or a udev rule for\n"
    "     the box's USB id)\n";

// "--name value" or "--name=value"; false when the argument is not this option.
bool take_value(const QStringList &arguments, int &i, const QString &option, QString &value, bool &missing)
{
    const QString &argument = arguments.at(i);
    if (argument.startsWith(option + QLatin1Char('='))) {
        value = argument.mid(option.size() + 1);
        missing = value.isEmpty();
        return true;
    }
    if (argument != option)
        return false;
    missing = i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(QLatin1String("--"));
    if (!missing)
        value = arguments.at(++i);
    return true;
}

}

CommandDispatcher::CommandDispatcher()
{
    commands.push_back(std::make_unique<PortsCommand>());
    commands.push_back(std::make_unique<ScanCommand>());
    commands.push_back(std::make_unique<UpgradeBoxCommand>());
    commands.push_back(std::make_unique<BurnCommand>());
    commands.push_back(std::make_unique<PackCommand>());
    commands.push_back(std::make_unique<InspectCommand>());
}

CommandDispatcher::~CommandDispatcher() = default;

void CommandDispatcher::parse(const QStringList &arguments)
{
    all_arguments = arguments;
    bool options_ended = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        QString value;
        bool missing = false;
        if (options_ended || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            positional << argument;
        } else if (argument == kEndOfOptions) {
            options_ended = true;
        } else if (argument == kHelp || argument == kShortHelp) {
            help = true;
        } else if (argument == kJson) {
            json = true;
        } else if (argument == kVerbose) {
            verbose = true;
        } else if (argument == kVersion) {
            version = true;
        } else if (take_value(arguments, i, kLog, log_file, missing)) {
            if (missing && problem.isEmpty())
                problem = QStringLiteral("--log needs the path of a file, for example --log upgrade.log");
        } else if (take_value(arguments, i, kPort, value, missing)) {
            if (missing && problem.isEmpty())
                problem = QStringLiteral("--port needs the name of a serial port, for example --port /dev/ttyUSB0");
        } else if (take_value(arguments, i, kConfig, config_path, missing)) {
            if (missing && problem.isEmpty())
                problem = QStringLiteral("--config needs the path of an upgrade configuration file");
        } else if (problem.isEmpty()) {
            problem = QStringLiteral("unknown option %1").arg(argument);
        }
    }
    if (!positional.isEmpty()) {
        const QString command_name = positional.takeFirst();
        chosen = find(command_name);
        if (!chosen && problem.isEmpty())
            problem = QStringLiteral("unknown command %1").arg(command_name);
    }
    if (help || version || !problem.isEmpty())
        return;
    if (!chosen)
        problem = QStringLiteral("no command given");
    else if (json && !chosen->takes_json())
        problem = QStringLiteral("%1 has no --json output").arg(chosen->name());
    else if (!config_path.isEmpty() && !chosen->takes_config())
        problem = QStringLiteral("%1 takes no --config").arg(chosen->name());
    else if (!chosen->accepts(positional))
        problem = QStringLiteral("wrong arguments for %1; usage: %2").arg(chosen->name(), usage_line(*chosen));
}

int CommandDispatcher::execute()
{
    ResultPrinter results(json);
    if (!problem.isEmpty()) {
        results.print_usage_error(problem + QStringLiteral(" (see k7q2tool --help)"));
        return ExitStatus::kBadUsage;
    }
    if (version) {
        std::puts(qPrintable(ToolVersion::version_line(QStringLiteral("k7q2tool"))));
        return ExitStatus::kSuccess;
    }
    if (help) {
        std::fputs(qPrintable(chosen ? command_help(*chosen) : general_help()), stdout);
        return ExitStatus::kSuccess;
    }
    PortOptions::apply(all_arguments);
    ProgressPrinter progress;
    return chosen->run(CommandContext{positional, config_path, results, progress});
}

QString CommandDispatcher::general_help() const
{
    QString text = QStringLiteral(
        "k7q2tool: the K7Q2 upgrade tool without its window.\n"
        "\n"
        "Usage: k7q2tool COMMAND [ARGUMENTS] [OPTIONS]\n"
        "\n"
        "Commands:\n");
    for (const auto &command : commands)
        text += QStringLiteral("  %1\n").arg(usage_line(*command));
    text += QStringLiteral("\nk7q2tool COMMAND --help tells more about one command.\n\n");
    text += QString::fromUtf8(kCommonOptions) + QStringLiteral("  --json         (scan, inspect, upgrade) the result as JSON\n")
            + QStringLiteral("  --config FILE  (upgrade) this upgrade configuration instead of the shipped one\n\n");
    return text + QString::fromUtf8(kOutputsAndStatus);
}

QString CommandDispatcher::command_help(const ToolCommand &command) const
{
    QString text = QStringLiteral("Usage: k7q2tool %1\n\n%2\n\n").arg(usage_line(command), command.description());
    text += QString::fromUtf8(kCommonOptions);
    if (command.takes_json())
        text += QStringLiteral("  --json         print the result as one JSON object\n");
    if (command.takes_config())
        text += QStringLiteral("  --config FILE  use this upgrade configuration instead of the shipped one\n");
    return text + QLatin1Char('\n') + QString::fromUtf8(kOutputsAndStatus);
}

ToolCommand *CommandDispatcher::find(const QString &name) const
{
    for (const auto &command : commands) {
        if (command->name() == name)
            return command.get();
    }
    return nullptr;
}

QString CommandDispatcher::usage_line(const ToolCommand &command) const
{
    QString line = command.name();
    if (!command.synopsis().isEmpty())
        line += QLatin1Char(' ') + command.synopsis();
    line += QStringLiteral(" [--port NAME]...");
    if (command.takes_json())
        line += QStringLiteral(" [--json]");
    if (command.takes_config())
        line += QStringLiteral(" [--config FILE]");
    return line;
}
