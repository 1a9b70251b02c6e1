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
#include "utilities/console.h"
#include "utilities/portnames.h"

#include <QFileInfo>
#include <cstdio>

namespace {

// Every option of the tool, once. A command takes the common ones and those
// it names in ToolCommand::options().
struct ToolOption
{
    const char *name;
    const char *short_name;   // null: none
    const char *value_name;   // null: a switch
    const char *help;         // lines of the help text, indented by the table
    bool hidden;              // for the tool's own use, not shown in the help
};

const ToolOption kOptions[] = {
    {"port", "p", "NAME",
     "only this port, listed by the system or not (a USB\n"
     "adapter, a pseudo-terminal, a network bridge); may be\n"
     "given more than once; without it every port the\n"
     "system lists is probed",
     false},
    {"config", nullptr, "FILE", "this upgrade configuration instead of the shipped one", false},
    {"all", nullptr, nullptr, "upgrade every box found, all at the same time", false},
    {"watch", nullptr, nullptr, "station mode: upgrade each box as it is plugged in,\nuntil Ctrl-C", false},
    {"record", nullptr, "FILE", "append one JSON line per box upgraded to FILE", false},
    {"worker", nullptr, nullptr, "", true},
    {"json", nullptr, nullptr, "the result as JSON (\"schema\": 1), failures too", false},
    {"verbose", nullptr, nullptr, "echo the log on standard error as well", false},
    {"log", nullptr, "FILE", "write the log to FILE instead of its usual place", false},
    {"help", "h", nullptr, "this help", false},
    {"version", nullptr, nullptr, "the tool's version", false},
};

const char *const kCommonOptions[] = {"json", "verbose", "log", "help", "version"};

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
    "  0  done (for upgrade: the units of every box report the packed versions)\n"
    "  1  failed; one line on standard error reads\n"
    "     \"k7q2tool COMMAND: failed at STAGE, code CODE: REASON\"\n"
    "     followed, when the box's port had words of its own for what went\n"
    "     wrong, by \"; port NAME: WORDS\", and where there is one by a line\n"
    "     \"Hint: ...\" (with --json: the fields port_error and hint)\n"
    "     (with --all and --watch, each box's line says how it ended)\n"
    "  2  the command line was not understood, or what it names cannot be\n"
    "     used (burn: a missing, unreadable or empty file, a folder, 16 MiB or\n"
    "     more; pack: a version not of the form vD.D.D.D; upgrade: a --record\n"
    "     file that cannot be written); nothing was done\n"
    "  3  no box answered on any port\n"
    "  4  the settings file or its language is missing, or the upgrade\n"
    "     configuration is empty, lacks a key or names an image that is\n"
    "     missing or cannot be packed; no box was asked\n"
    "  5  a port could not be opened, so no box could be worked on: another\n"
    "     program holds it (another run, the window, a terminal program) or\n"
    "     this user may not open it; one line per port reads \"k7q2tool\n"
    "     COMMAND: failed at port, code held: ...\" or \"code forbidden: ...\"\n"
    "     with the remedy (for forbidden: the dialout group, or a udev rule for\n"
    "     the box's USB id)\n";

const ToolOption *option_named(const QString &name)
{
    for (const ToolOption &option : kOptions) {
        if (name == QLatin1String(option.name) || (option.short_name && name == QLatin1String(option.short_name)))
            return &option;
    }
    return nullptr;
}

QCommandLineOption parser_option(const ToolOption &option)
{
    QStringList names{QLatin1String(option.name)};
    if (option.short_name)
        names.prepend(QLatin1String(option.short_name));
    QCommandLineOption parsed(names, QLatin1String(option.help));
    if (option.value_name)
        parsed.setValueName(QLatin1String(option.value_name));
    return parsed;
}

constexpr int kHelpColumn = 19;
constexpr int kLineWidth = 79;

// "  -p, --port NAME  only this port ..." with the help lines aligned; `takers`
// names the commands that take the option, when not all of them do.
QString option_help(const ToolOption &option, const QStringList &takers = {})
{
    QString names = option.short_name ? QStringLiteral("-%1, ").arg(QLatin1String(option.short_name)) : QString();
    names += QStringLiteral("--") + QLatin1String(option.name);
    if (option.value_name)
        names += QLatin1Char(' ') + QLatin1String(option.value_name);
    const QString margin(kHelpColumn, QLatin1Char(' '));
    QString text = (QStringLiteral("  ") + names).leftJustified(kHelpColumn - 1) + QLatin1Char(' ');
    text += QString::fromUtf8(option.help).replace(QLatin1Char('\n'), QLatin1Char('\n') + margin);
    if (!takers.isEmpty()) {
        const QString which = QStringLiteral("(%1)").arg(takers.join(QStringLiteral(", ")));
        const int last_line = text.size() - text.lastIndexOf(QLatin1Char('\n')) - 1;
        text += last_line + 1 + which.size() <= kLineWidth ? QLatin1Char(' ') + which : QLatin1Char('\n') + margin + which;
    }
    return text + QLatin1Char('\n');
}

// A usage line broken before an option where it would pass the line width.
QString wrapped(const QString &line, int indent)
{
    QString text;
    int width = 0;
    for (const QString &word : line.split(QStringLiteral(" ["))) {
        const QString piece = text.isEmpty() ? word : QStringLiteral(" [") + word;
        if (!text.isEmpty() && width + piece.size() > kLineWidth) {
            text += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            width = indent;
            text += piece.mid(1);
            width += piece.size() - 1;
            continue;
        }
        text += piece;
        width += piece.size();
    }
    return text;
}

// The usage line names what changes a command's result, not the options
// every command takes for its log or its help.
bool is_in_usage_line(const ToolOption &option)
{
    for (const char *name : {"verbose", "log", "help", "version"}) {
        if (qstrcmp(name, option.name) == 0)
            return false;
    }
    return true;
}

bool is_common(const ToolOption &option)
{
    for (const char *name : kCommonOptions) {
        if (qstrcmp(name, option.name) == 0)
            return true;
    }
    return false;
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

    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    for (const ToolOption &option : kOptions)
        parser.addOption(parser_option(option));
}

CommandDispatcher::~CommandDispatcher() = default;

void CommandDispatcher::parse(const QStringList &arguments)
{
    const bool parsed = parser.parse(arguments);
    help = parser.isSet(QStringLiteral("help"));
    version = parser.isSet(QStringLiteral("version"));
    json = parser.isSet(QStringLiteral("json"));
    verbose = parser.isSet(QStringLiteral("verbose"));
    worker = parser.isSet(QStringLiteral("worker"));
    positional = parser.positionalArguments();
    if (!parsed)
        problem = parser.errorText();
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
    else
        problem = check_options();
    if (problem.isEmpty() && !chosen->accepts(positional))
        problem = QStringLiteral("wrong arguments for %1; usage: %2").arg(chosen->name(), usage_line(*chosen));
}

// Empty when every option given belongs to the chosen command and has a value
// it can use; otherwise what is wrong.
QString CommandDispatcher::check_options() const
{
    const QStringList own = chosen->options();
    for (const QString &given : parser.optionNames()) {
        const ToolOption *option = option_named(given);
        if (option && !is_common(*option) && !own.contains(QLatin1String(option->name)))
            return QStringLiteral("%1 takes no --%2").arg(chosen->name(), QLatin1String(option->name));
    }
    // An option right after --port would otherwise be taken for a port name.
    for (const QString &port : parser.values(QStringLiteral("port"))) {
        if (port.isEmpty() || port.startsWith(QLatin1Char('-')))
            return QStringLiteral("--port needs the name of a serial port, for example --port /dev/ttyUSB0");
    }
    for (const char *name : {"config", "record", "log"}) {
        const QString value = parser.value(QLatin1String(name));
        if (parser.isSet(QLatin1String(name)) && (value.isEmpty() || value.startsWith(QLatin1Char('-'))))
            return QStringLiteral("--%1 needs the path of a file").arg(QLatin1String(name));
    }
    if (parser.isSet(QStringLiteral("worker")) && (parser.isSet(QStringLiteral("all")) || parser.isSet(QStringLiteral("watch"))))
        return QStringLiteral("a worker upgrades one box");
    return QString();
}

int CommandDispatcher::execute()
{
    ResultPrinter results(json);
    if (!problem.isEmpty()) {
        results.print_usage_error(problem + QStringLiteral(" (see k7q2tool --help)"));
        return ExitStatus::kBadUsage;
    }
    if (version) {
        Console::write(stdout, ToolVersion::version_line(QStringLiteral("k7q2tool")) + QLatin1Char('\n'));
        return ExitStatus::kSuccess;
    }
    if (help) {
        Console::write(stdout, chosen ? command_help(*chosen) : general_help());
        return ExitStatus::kSuccess;
    }
    // A worker reports to its station; a bar on its standard error would only be noise there.
    ProgressPrinter progress(worker ? nullptr : stderr);
    CommandContext context{results, progress};
    context.arguments = positional;
    for (const QString &name : parser.values(QStringLiteral("port")))
        context.named_ports << PortNames::normalized(name);
    context.config_path = parser.value(QStringLiteral("config"));
    context.record_path = parser.value(QStringLiteral("record"));
    context.all = parser.isSet(QStringLiteral("all"));
    context.watch = parser.isSet(QStringLiteral("watch"));
    context.worker = worker;
    if (!context.config_path.isEmpty())
        context.worker_arguments << QStringLiteral("--config") << QFileInfo(context.config_path).absoluteFilePath();
    if (!log_path().isEmpty())
        context.worker_arguments << QStringLiteral("--log") << QFileInfo(log_path()).absoluteFilePath();
    return chosen->run(context);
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
        text += wrapped(QStringLiteral("  ") + usage_line(*command), 4) + QLatin1Char('\n');
    text += QStringLiteral("\nk7q2tool COMMAND --help tells more about one command.\n\nOptions:\n");
    for (const ToolOption &option : kOptions) {
        if (option.hidden)
            continue;
        QStringList takers;
        for (const auto &command : commands) {
            if (!is_common(option) && command->options().contains(QLatin1String(option.name)))
                takers << command->name();
        }
        text += option_help(option, takers);
    }
    return text + QLatin1Char('\n') + QString::fromUtf8(kOutputsAndStatus);
}

QString CommandDispatcher::command_help(const ToolCommand &command) const
{
    QString text = QStringLiteral("%1\n\n%2\n\nOptions:\n")
                       .arg(wrapped(QStringLiteral("Usage: k7q2tool ") + usage_line(command), 6), command.description());
    for (const ToolOption &option : kOptions) {
        if (!option.hidden && (is_common(option) || command.options().contains(QLatin1String(option.name))))
            text += option_help(option);
    }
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
    for (const ToolOption &option : kOptions) {
        if (option.hidden || !is_in_usage_line(option))
            continue;
        if (!is_common(option) && !command.options().contains(QLatin1String(option.name)))
            continue;
        QString usage = QStringLiteral("--") + QLatin1String(option.name);
        if (option.value_name)
            usage += QLatin1Char(' ') + QLatin1String(option.value_name);
        line += QStringLiteral(" [%1]").arg(usage);
        if (qstrcmp(option.name, "port") == 0)
            line += QStringLiteral("...");
    }
    return line;
}
