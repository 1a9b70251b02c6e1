#ifndef COMMANDDISPATCHER_H
#define COMMANDDISPATCHER_H

#include "toolcommand.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Reads k7q2tool's command line, prints the help texts, and runs the chosen
// command with its options. Options may stand anywhere after the program's
// name; the first other argument names the command. Each command takes the
// common options and its own; any other is refused before anything is done.
class CommandDispatcher
{
public:
    CommandDispatcher();
    ~CommandDispatcher();

    // Takes the program's arguments apart without side effects; a command
    // line that cannot be run is reported by execute().
    void parse(const QStringList &arguments);
    // Whether the log is echoed on standard error (--verbose).
    bool wants_log_echo() const { return verbose; }
    // The folder named with --installation, empty when none is.
    QString installation_folder() const { return parser.value(QStringLiteral("installation")); }
    // The file named with --log, empty when the log goes to its usual place.
    QString log_path() const { return parser.value(QStringLiteral("log")); }
    // Whether execute() runs a command; help, the version and a command line
    // that cannot run do nothing that needs a log.
    bool runs_command() const { return problem.isEmpty() && !help && !version; }
    // Whether this run upgrades one box for a station (--worker).
    bool is_worker() const { return worker; }
    // Runs what parse() found; returns the process's exit status.
    int execute();

    QString general_help() const;
    QString command_help(const ToolCommand &command) const;
    // The exit statuses and where outputs go, which every command shares.
    static QString exit_status_text();

private:
    ToolCommand *find(const QString &name) const;
    QString usage_line(const ToolCommand &command) const;
    QString check_options() const;
    QString check_ports();
    void print_version(ResultPrinter &results) const;
    void fill_context(CommandContext &context) const;
    void add_worker_arguments(CommandContext &context) const;
    static bool held_by_another_run(const QString &port);

    std::vector<std::unique_ptr<ToolCommand>> commands;
    QCommandLineParser parser;
    QStringList positional;
    QStringList named_ports;
    QString command_name;
    QString problem;
    ToolCommand *chosen = nullptr;
    bool help = false;
    bool exit_status_help = false;
    bool version = false;
    bool json = false;
    bool verbose = false;
    bool worker = false;
};

#endif
