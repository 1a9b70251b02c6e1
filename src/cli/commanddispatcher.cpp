/*
 * Turns the command line into one command to run, or into a help text, a version or a usage error.
 * One table of options feeds the parser, the check of which options a command takes, and the help
 * and usage texts, so these agree with each other. parse() has to come first: it fills the members
 * with the chosen command, its arguments, the flags and the first problem found. execute() then
 * acts on those members alone: a problem goes before the version, the version before help, and
 * only when none applies is a context filled and the command run.
 */
#include "commanddispatcher.h"

#include "burncommand.h"
#include "exitstatus.h"
#include "inspectcommand.h"
#include "namedport.h"
#include "keygencommand.h"
#include "packcommand.h"
#include "pausescale.h"
#include "portscommand.h"
#include "recordscommand.h"
#include "progressprinter.h"
#include "reportcommand.h"
#include "resultprinter.h"
#include "scancommand.h"
#include "signcommand.h"
#include "tracecommand.h"
#include "core/toolversion.h"
#include "utilities/portlock.h"
#include "udevrulecommand.h"
#include "upgradeboxcommand.h"
#include "verifycommand.h"

#include <QFileInfo>
#include <QJsonObject>
#include <cstdio>

namespace {

// Every option of the tool, once. A command takes the common ones and those
// it names in ToolCommand::options().
struct ToolOption
{
    // The long name without dashes. It is the key by which ToolCommand::options(), kCommonOptions
    // and the parser lookups below refer to the option, so renaming it means changing them all.
    const char *name;
    const char *short_name;   // null: none
    // Also decides how the parser reads the option: with a value name it takes a value, without
    // one it takes none.
    const char *value_name;   // null: a switch
    const char *help;         // lines of the help text, indented by the table
    // A hidden option is still parsed and still checked against the command's own options; only
    // the help and usage texts leave it out.
    bool hidden;              // for the tool's own use, not shown in the help
};

// The order here is the order in the help and in usage lines. An option that a command names in
// options() needs an entry here too, or the parser rejects it as unknown.
const ToolOption kOptions[] = {
    {"port", "p", "NAME",
     "only this port, listed by the system or not (a USB\n"
     "adapter, a pseudo-terminal, a network bridge): a path\n"
     "as given when it exists, else a name under /dev; may\n"
     "be given more than once; without it every port the\n"
     "system lists is probed",
     false},
    {"config", nullptr, "FILE", "this upgrade configuration instead of the shipped one", false},
    {"all", nullptr, nullptr, "upgrade every box found, all at the same time", false},
    {"watch", nullptr, nullptr, "station mode: upgrade each box as it is plugged in,\nuntil Ctrl-C", false},
    {"record", nullptr, "FILE", "append one JSON line per box upgraded to FILE", false},
    {"trust", nullptr, "FILE", "also trust this public key (PEM) for firmware sets;\nmay be given more than once", false},
    {"key", nullptr, "KEYFILE", "the private key that signs (made by keygen)", false},
    {"model", nullptr, "MODEL", "the box model the set is for (default: the\nfolder's name)", false},
    {"security-version", nullptr, "N", "sign: the set's security version, a whole number;\na station refuses sets older than it flashed", false},
    {"expires", nullptr, "DATE", "sign: the last day (YYYY-MM-DD) the set may be flashed", false},
    {"since", nullptr, "T", "report: only attempts that ended at T or later", false},
    {"until", nullptr, "T", "report: only attempts that ended before T", false},
    {"csv", nullptr, "FILE", "report: write the attempts per hour to FILE as CSV", false},
    {"html", nullptr, "FILE", "report: write the report to FILE as an HTML page", false},
    {"database", nullptr, "URL",
     "the plant's records database (PostgreSQL), a connection\n"
     "string without its password (libpq reads PGPASSFILE,\n"
     "~/.pgpass or PGPASSWORD)",
     false},
    {"station", nullptr, "NAME", "report --database: only this station's attempts; may\nbe given more than once", false},
    {"worker", nullptr, nullptr, "", true},
    {"json", nullptr, nullptr, "the result as JSON (\"schema\": 1), failures too", false},
    {"quiet", "q", nullptr, "only the result: no progress on standard error", false},
    {"verbose", "v", nullptr, "echo the log on standard error as well", false},
    {"log", nullptr, "FILE", "write the log to FILE instead of its usual place", false},
    {"installation", nullptr, "DIR",
     "the installation folder (ini/, internal_upg/) to use\n"
     "instead of the tool's own or ../share/k7q2-upgrader",
     false},
    {"help", "h", nullptr, "this help", false},
    {"version", "V", nullptr, "the tool's version", false},
};

// check_options() lets these pass for every command, so a command need not name them itself. Each
// must be spelled as in kOptions.
const char *const kCommonOptions[] = {"json", "quiet", "verbose", "log", "installation", "help", "version"};

// Shown by the general help and by the exit-status topic, but not by the help of a single command,
// which ends with kMoreHelp alone.
const char kOutputs[] =
    "Results go to standard output; progress and failures to standard error\n"
    "(a bar on a terminal, plain lines otherwise). The installation folder,\n"
    "which holds ini/K7Q2A_upgrader.ini and internal_upg/, is the one named\n"
    "with --installation DIR or the K7Q2_INSTALLATION environment variable,\n"
    "else the tool's own folder when it holds them, else\n"
    "../share/k7q2-upgrader beside it; never the working directory unless\n"
    "named. The log is appended to debuglog.log\n"
    "there, or in ~/.local/state/k7q2-upgrader/ when that folder may not be\n"
    "written; built packages then go to ~/.cache/k7q2-upgrader/. The log is not\n"
    "echoed unless --verbose is given, so standard output holds only results.\n"
    "\n"
    "With --json every result and every failure is one compact JSON object on\n"
    "one line (JSON Lines), in UTF-8; other text is in the encoding of the\n"
    "user's locale. The schemas of the objects are in schema/ of the\n"
    "installation folder (/usr/share/k7q2-upgrader/schema/ when installed).\n";

// Printed only for the exit-status topic. kMoreHelp below repeats the statuses in short, so a
// change of meaning has to be made in both texts.
const char kExitStatus[] =
    "Exit status:\n"
    "  0  done (for upgrade: the units of every box report the packed versions)\n"
    "  1  failed; one line on standard error reads\n"
    "     \"k7q2tool COMMAND: failed at STAGE, code CODE: REASON\"\n"
    "     followed, when the box's port had words of its own for what went\n"
    "     wrong, by \"; port NAME: WORDS\", and where there is one by a line\n"
    "     \"Hint: ...\" (with --json: the fields port_error and hint)\n"
    "     (with --all and --watch, each box's line says how it ended)\n"
    "  2  the command line was not understood, or what it names cannot be\n"
    "     used; nothing was done. A file named on the command line (burn's\n"
    "     FILE, pack's images, inspect's PKG, report's records, --config) that\n"
    "     is missing, unreadable, a folder, a pipe or a device is refused so by\n"
    "     every command (burn and pack: an empty file too; inspect calls an\n"
    "     empty package damaged), as are a port named with --port that is not\n"
    "     there (\"no such port\"), burn: a file of 16 MiB or more, pack: a\n"
    "     version not of the form vD.D.D.D, upgrade: a --record file that\n"
    "     cannot be written\n"
    "  3  no box answered on any port; with --all and --watch: no box failed,\n"
    "     but a port named with --port had no box that answered\n"
    "  4  the settings file or its language is missing, or the upgrade\n"
    "     configuration is empty, lacks a key or names an image that is\n"
    "     missing or cannot be packed, or [security] require_signed holds\n"
    "     neither 1/true/yes/on nor 0/false/no/off; no box was asked\n"
    "  5  a port could not be opened, so no box could be worked on: another\n"
    "     program holds it (another run, the window, a terminal program) or\n"
    "     this user may not open it; one line per port reads \"k7q2tool\n"
    "     COMMAND: failed at port, code held: ...\" or \"code forbidden: ...\"\n"
    "     with the remedy (for forbidden: k7q2tool udev-rule, or the dialout\n"
    "     group); a port another run holds (from its first open to its end,\n"
    "     through the box's reboot) names that run's process id\n"
    "  6  the firmware set was refused before anything was packed or sent\n"
    "     (upgrade, verify): stage firmware, code unsigned (no manifest.json\n"
    "     and the settings say [security] require_signed=1), untrusted (not\n"
    "     signed by a key in keys/ or --trust), altered (a file, named, or the\n"
    "     manifest differs from what was signed, or a file is not listed) or\n"
    "     model-mismatch (the set is for another model than the box reports),\n"
    "     outside (a setting leads out of the set), revoked (its key is in\n"
    "     keys/revoked/), expired (past its expiry date) or rollback (a lower\n"
    "     security version than this station flashed for the model)\n"
    "  130  stopped by Ctrl-C (upgrade: at once before anything was sent to the\n"
    "     box, else on a second Ctrl-C within 5 s); code \"interrupted\"\n";

// Every command's help ends with where the rest is told.
const char kMoreHelp[] =
    "Exit status: 0 done, 1 failed, 2 usage, 3 no box, 4 settings, 5 port,\n"
    "6 firmware refused, 130 interrupted; \"k7q2tool help exit-status\" tells\n"
    "them in full, and the man page k7q2tool(1) everything.\n";

// "k7q2tool help exit-status": the statuses and the outputs, which every
// command shares.
const char kExitStatusTopic[] = "exit-status";

// The parser reports options as they were typed, so both spellings must lead to the same entry:
// "p" and "port" both give the port option. The pointer is into the static table, so it stays
// valid and nobody deletes it; null means no such option.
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
    // The parser treats the names of one option as equal, so after "-p X" a lookup of "port" finds
    // X. The rest of the code can therefore ask by the long name only.
    if (option.short_name)
        names.prepend(QLatin1String(option.short_name));
    QCommandLineOption parsed(names, QLatin1String(option.help));
    if (option.value_name)
        parsed.setValueName(QLatin1String(option.value_name));
    return parsed;
}

// Width of the name column, its leading blanks and the blank before the help text included.
constexpr int kHelpColumn = 19;
constexpr int kLineWidth = 79;

// "  -p, --port NAME  only this port ..." with the help lines aligned; `takers`
// names the commands that take the option, when not all of them do.
QString option_help(const ToolOption &option, const QStringList &takers = {})
{
    // For the port option this builds "-p, --port NAME", 15 characters; two leading blanks make
    // 17, padding 18 and the last blank 19, so the help starts right at kHelpColumn.
    QString names = option.short_name ? QStringLiteral("-%1, ").arg(QLatin1String(option.short_name)) : QString();
    names += QStringLiteral("--") + QLatin1String(option.name);
    if (option.value_name)
        names += QLatin1Char(' ') + QLatin1String(option.value_name);
    const QString margin(kHelpColumn, QLatin1Char(' '));
    // leftJustified() pads but does not cut. "  --security-version N" is already 22 wide, so its
    // first help line starts further right, while its later lines still start at the margin.
    QString text = (QStringLiteral("  ") + names).leftJustified(kHelpColumn - 1) + QLatin1Char(' ');
    text += QString::fromUtf8(option.help).replace(QLatin1Char('\n'), QLatin1Char('\n') + margin);
    if (!takers.isEmpty()) {
        const QString which = QStringLiteral("(%1)").arg(takers.join(QStringLiteral(", ")));
        // Length of the text after the last newline. Without a newline lastIndexOf() gives -1, and
        // the sum comes out as the length of the whole text, which is then the one line there is.
        const int last_line = text.size() - text.lastIndexOf(QLatin1Char('\n')) - 1;
        // The added 1 is the blank before the note. The line of --config is 19 + 53 = 72 wide, so
        // a note of 6 characters still fits (72 + 1 + 6 = 79), while one of 7 moves to a line of
        // its own at the margin.
        text += last_line + 1 + which.size() <= kLineWidth ? QLatin1Char(' ') + which : QLatin1Char('\n') + margin + which;
    }
    return text + QLatin1Char('\n');
}

// A usage line broken before an option where it would pass the line width.
QString wrapped(const QString &line, int indent)
{
    QString text;
    int width = 0;
    // Splitting at " [" keeps an option and its value together, since a break can only fall before
    // a bracket. The split removes the separator, so every piece but the first gets it back.
    for (const QString &word : line.split(QStringLiteral(" ["))) {
        const QString piece = text.isEmpty() ? word : QStringLiteral(" [") + word;
        // The first piece is not broken, and neither is a piece that is too long by itself; it
        // just gets its own line. With width 70 a piece of 12 would reach 82, past 79, so it moves
        // down.
        if (!text.isEmpty() && width + piece.size() > kLineWidth) {
            text += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            width = indent;
            // The indent takes the place of the piece's leading blank, hence mid(1) and the size
            // less 1. With indent 4, a piece of 12 leaves the width at 4 + 11 = 15.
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
    // These are the common options except json, which changes the form of the result and therefore
    // stays in every usage line. A new common option shows up there too unless it is added here.
    for (const char *name : {"quiet", "verbose", "log", "installation", "help", "version"}) {
        if (qstrcmp(name, option.name) == 0)
            return false;
    }
    return true;
}

bool is_common(const ToolOption &option)
{
    for (const char *name : kCommonOptions) {
        // qstrcmp compares the characters; comparing the two pointers would not tell whether the
        // names are equal.
        if (qstrcmp(name, option.name) == 0)
            return true;
    }
    return false;
}

}

CommandDispatcher::CommandDispatcher()
{
    // The order of these lines is the order of the commands in the general help. find() returns
    // the first command with a matching name, so names must be unique.
    commands.push_back(std::make_unique<PortsCommand>());
    commands.push_back(std::make_unique<ScanCommand>());
    commands.push_back(std::make_unique<UpgradeBoxCommand>());
    commands.push_back(std::make_unique<BurnCommand>());
    commands.push_back(std::make_unique<PackCommand>());
    commands.push_back(std::make_unique<InspectCommand>());
    commands.push_back(std::make_unique<UdevRuleCommand>());
    commands.push_back(std::make_unique<KeygenCommand>());
    commands.push_back(std::make_unique<SignCommand>());
    commands.push_back(std::make_unique<VerifyCommand>());
    commands.push_back(std::make_unique<ReportCommand>());
    commands.push_back(std::make_unique<RecordsCommand>());
    commands.push_back(std::make_unique<TraceCommand>());

    // Short options may be written together: "-qv" means -q -v, and "-pNAME" gives NAME to -p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // The parser gets the options of all commands at once, because the command is only known after
    // parsing. It therefore accepts any known option with any command, and check_options() sorts
    // out those that do not belong.
    for (const ToolOption &option : kOptions)
        parser.addOption(parser_option(option));
}

CommandDispatcher::~CommandDispatcher() = default;

// Records only the first problem: each later check runs or reports only while problem is still
// empty. The list must start with the program's name, which the parser skips.
void CommandDispatcher::parse(const QStringList &arguments)
{
    // parse() only returns false on an error, where process() would print a message and end the
    // program. The flags are read even then, so that a usage error can still be printed as JSON
    // when --json was understood.
    const bool parsed = parser.parse(arguments);
    help = parser.isSet(QStringLiteral("help"));
    version = parser.isSet(QStringLiteral("version"));
    json = parser.isSet(QStringLiteral("json"));
    verbose = parser.isSet(QStringLiteral("verbose"));
    worker = parser.isSet(QStringLiteral("worker"));
    positional = parser.positionalArguments();
    if (!parsed)
        problem = parser.errorText();
    // "k7q2tool help [COMMAND]" is "k7q2tool [COMMAND] --help".
    if (!positional.isEmpty() && positional.first() == QLatin1String("help")) {
        positional.removeFirst();
        help = true;
        // With "help burn" only "burn" is left and is handled as the command below. "help burn
        // scan" leaves two words and is a problem; "help" alone leaves none and leads to the
        // general help.
        if (positional.size() > 1 && problem.isEmpty())
            problem = QStringLiteral("help takes one command");
    }
    if (!positional.isEmpty()) {
        // Taking the command's name out leaves only its own arguments in positional, which is what
        // accepts() and the command's context expect.
        command_name = positional.takeFirst();
        // The topic counts only together with help. A plain "k7q2tool exit-status" goes through
        // find() like any other name.
        exit_status_help = help && command_name == QLatin1String(kExitStatusTopic);
        chosen = exit_status_help ? nullptr : find(command_name);
        if (!chosen && !exit_status_help && problem.isEmpty())
            problem = QStringLiteral("unknown command %1").arg(command_name);
    }
    // Help and version need no valid options, arguments or ports, so "burn --help" works without a
    // FILE. An unknown command stays a problem even with --help, since execute() looks at problem
    // first.
    if (help || version || !problem.isEmpty())
        return;
    // check_options() uses chosen without testing it, so a missing command has to be caught first.
    // The problem set here also keeps the next line from reaching a null chosen.
    if (!chosen)
        problem = QStringLiteral("no command given");
    else
        problem = check_options();
    if (problem.isEmpty() && !chosen->accepts(positional))
        problem = QStringLiteral("wrong arguments for %1; usage: %2").arg(chosen->name(), usage_line(*chosen));
    // The ports come last, as this check looks at the system and may try a port's lock; a command
    // line that is wrong anyway does not get that far.
    if (problem.isEmpty())
        problem = check_ports();
}

// A box that another run is upgrading may be away while it reboots: its
// port is then held, not missing, and the command says so when it opens it.
bool CommandDispatcher::held_by_another_run(const QString &port)
{
    // Trying to take the lock is the test itself: whenever take() fails, the port counts as held
    // and check_ports() lets it pass.
    PortLock lock(port);
    return !lock.take();
}

// Every command reads -p alike; a port that is not there is a usage error,
// except for a station, which waits for its ports to be plugged in.
QString CommandDispatcher::check_ports()
{
    for (const QString &given : parser.values(QStringLiteral("port"))) {
        const QString port = NamedPort::resolved(given);
        // The tests run from left to right, so the lock is tried only for a port that does not
        // exist, and not at all with --watch.
        if (!parser.isSet(QStringLiteral("watch")) && !NamedPort::exists(port) && !held_by_another_run(port))
            return QStringLiteral("no such port %1").arg(given);
        // Commands get the resolved name, while the error above quotes the port as the user typed
        // it.
        named_ports << port;
    }
    return QString();
}

// Empty when every option given belongs to the chosen command and has a value
// it can use; otherwise what is wrong.
QString CommandDispatcher::check_options() const
{
    // For burn, options() holds only "port". "burn --config x" thus finds the config entry, which
    // is neither common nor burn's own, and gives "burn takes no --config"; "burn -p x" passes, as
    // -p leads to the entry named "port".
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
    // values() returns every --trust given, so each key is checked; value(), used for the options
    // that count once, returns the last one given.
    for (const QString &key : parser.values(QStringLiteral("trust"))) {
        if (key.isEmpty() || key.startsWith(QLatin1Char('-')))
            return QStringLiteral("--trust needs the path of a public key file");
    }
    const QString database = parser.value(QStringLiteral("database"));
    if (parser.isSet(QStringLiteral("database")) && (database.isEmpty() || database.startsWith(QLatin1Char('-'))))
        return QStringLiteral("--database needs a connection string, for example postgresql://station@db/k7q2");
    // Here too a leading dash is taken as a sign that the value was left out and the next option
    // swallowed. A file whose name does start with a dash can be given as ./-name.
    for (const char *name : {"config", "record", "log", "installation", "key", "csv", "html"}) {
        const QString value = parser.value(QLatin1String(name));
        if (parser.isSet(QLatin1String(name)) && (value.isEmpty() || value.startsWith(QLatin1Char('-'))))
            return QStringLiteral("--%1 needs a path").arg(QLatin1String(name));
    }
    const QString installation = parser.value(QStringLiteral("installation"));
    // An empty value can only mean that the option was not given, because the loop above has
    // already refused an empty one.
    if (!installation.isEmpty() && !QFileInfo(installation).isDir())
        return QStringLiteral("--installation %1 is not a folder").arg(installation);
    // A worker does the work for one box on behalf of a station, while --all and --watch each
    // start work on several, so the two roles exclude each other.
    if (parser.isSet(QStringLiteral("worker")) && (parser.isSet(QStringLiteral("all")) || parser.isSet(QStringLiteral("watch"))))
        return QStringLiteral("a worker upgrades one box");
    return QString();
}

// Relies on parse() having run. The printer is set up first, with the JSON choice and the
// command's name, so that usage errors are printed in the same form as a command's own results.
int CommandDispatcher::execute()
{
    ResultPrinter results(json);
    results.set_command(command_name);
    if (!problem.isEmpty()) {
        results.print_usage_error(problem + QStringLiteral(" (see k7q2tool --help)"));
        return ExitStatus::kBadUsage;
    }
    if (version) {
        print_version(results);
        return ExitStatus::kSuccess;
    }
    if (help) {
        // chosen is null for the exit-status topic as well as for plain help, so the topic has to
        // be told apart before chosen is looked at.
        if (exit_status_help)
            results.print_text(exit_status_text());
        else
            results.print_text(chosen ? command_help(*chosen) : general_help());
        return ExitStatus::kSuccess;
    }
    // A worker reports to its station; a bar on its standard error would only be noise there.
    const bool quiet = worker || parser.isSet(QStringLiteral("quiet"));
    // A null stream stands for no progress output; otherwise progress goes to standard error,
    // which keeps standard output for the results.
    ProgressPrinter progress(quiet ? nullptr : stderr);
    CommandContext context{results, progress};
    fill_context(context);
    // chosen cannot be null here: without a command parse() leaves either a problem or a request
    // for help or version, and those have all returned above.
    return chosen->run(context);
}

void CommandDispatcher::print_version(ResultPrinter &results) const
{
    if (json)
        results.print_json_line({{QStringLiteral("program"), QStringLiteral("k7q2tool")},
                                 {QStringLiteral("version"), ToolVersion::number()}});
    else
        results.print_line(ToolVersion::version_line(QStringLiteral("k7q2tool")));
}

void CommandDispatcher::fill_context(CommandContext &context) const
{
    // An option that was not given arrives as an empty string, an empty list or false.
    context.arguments = positional;
    context.named_ports = named_ports;
    context.config_path = parser.value(QStringLiteral("config"));
    context.record_path = parser.value(QStringLiteral("record"));
    context.since = parser.value(QStringLiteral("since"));
    context.until = parser.value(QStringLiteral("until"));
    context.csv_path = parser.value(QStringLiteral("csv"));
    context.html_path = parser.value(QStringLiteral("html"));
    context.database = parser.value(QStringLiteral("database"));
    context.stations = parser.values(QStringLiteral("station"));
    context.all = parser.isSet(QStringLiteral("all"));
    context.watch = parser.isSet(QStringLiteral("watch"));
    context.worker = worker;
    context.key_path = parser.value(QStringLiteral("key"));
    context.model = parser.value(QStringLiteral("model"));
    context.security_version = parser.value(QStringLiteral("security-version"));
    context.expires = parser.value(QStringLiteral("expires"));
    // The timings come from the environment and not from an option, so neither the help nor
    // check_options() knows of them.
    context.timings = PauseScale::timings_from_environment();
    // Has to follow the assignments above, since it reads config_path from the context.
    add_worker_arguments(context);
}

// The options a station hands on to each worker, with paths made absolute
// since a worker need not start in the station's folder.
void CommandDispatcher::add_worker_arguments(CommandContext &context) const
{
    for (const QString &key : parser.values(QStringLiteral("trust"))) {
        // Each key goes to two places: into this process's own trusted keys and, as a pair of
        // arguments, to the workers. Run in /srv, "--trust k.pem" becomes "--trust /srv/k.pem".
        context.trusted_keys << QFileInfo(key).absoluteFilePath();
        context.worker_arguments << QStringLiteral("--trust") << QFileInfo(key).absoluteFilePath();
    }
    // Handed on only when given, so that otherwise the worker sees no --config and makes the same
    // choice as a run without the option.
    if (!context.config_path.isEmpty())
        context.worker_arguments << QStringLiteral("--config") << QFileInfo(context.config_path).absoluteFilePath();
    if (!log_path().isEmpty())
        context.worker_arguments << QStringLiteral("--log") << QFileInfo(log_path()).absoluteFilePath();
}

QString CommandDispatcher::general_help() const
{
    QString text = QStringLiteral(
        "k7q2tool: the K7Q2 upgrade tool without its window.\n"
        "\n"
        "Usage: k7q2tool COMMAND [ARGUMENTS] [OPTIONS]\n"
        "\n"
        "Commands:\n");
    // Commands start at column 2 and their continuation lines at 4, so a wrapped usage line cannot
    // be mistaken for the next command.
    for (const auto &command : commands)
        text += wrapped(QStringLiteral("  ") + usage_line(*command), 4) + QLatin1Char('\n');
    text += QStringLiteral("\nk7q2tool help COMMAND (or k7q2tool COMMAND --help) tells more about one\n"
                           "command, k7q2tool help exit-status about the exit statuses.\n\nOptions:\n");
    for (const ToolOption &option : kOptions) {
        if (option.hidden)
            continue;
        // Stays empty for a common option, and option_help() then adds no note; for the others it
        // holds the names of the commands whose options() contain it.
        QStringList takers;
        for (const auto &command : commands) {
            if (!is_common(option) && command->options().contains(QLatin1String(option.name)))
                takers << command->name();
        }
        text += option_help(option, takers);
    }
    return text + QLatin1Char('\n') + QString::fromUtf8(kOutputs) + QLatin1Char('\n') + QString::fromUtf8(kMoreHelp);
}

QString CommandDispatcher::exit_status_text()
{
    return QString::fromUtf8(kExitStatus) + QLatin1Char('\n') + QString::fromUtf8(kOutputs);
}

QString CommandDispatcher::command_help(const ToolCommand &command) const
{
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the usage
    // line or the description would be printed as it is and not be replaced.
    QString text = QStringLiteral("%1\n\n%2\n\nOptions:\n")
                       .arg(wrapped(QStringLiteral("Usage: k7q2tool ") + usage_line(command), 6), command.description());
    for (const ToolOption &option : kOptions) {
        // No takers are passed on, because the page is about a single command and the note would
        // only repeat its name.
        if (!option.hidden && (is_common(option) || command.options().contains(QLatin1String(option.name))))
            text += option_help(option);
    }
    return text + QLatin1Char('\n') + QString::fromUtf8(kMoreHelp);
}

// Matches the whole name, upper and lower case being different; there are no abbreviations. The
// dispatcher keeps ownership, so the pointer is valid as long as the dispatcher lives; null means
// there is no such command.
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
    // For burn this gives "burn FILE [--port NAME]... [--json]": the synopsis, then burn's own
    // option, then json as the one common option that is_in_usage_line() lets through.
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
        // The dots stand outside the bracket to show that the whole option may be repeated.
        // wrapped() splits before " [", so they stay with their option.
        if (qstrcmp(option.name, "port") == 0)
            line += QStringLiteral("...");
    }
    return line;
}
