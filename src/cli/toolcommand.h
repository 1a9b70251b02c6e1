#ifndef TOOLCOMMAND_H
#define TOOLCOMMAND_H

#include "process/runtimings.h"
#include "utilities/uart.h"

#include <QString>
#include <QStringList>

class ProgressPrinter;
class ResultPrinter;

// What the dispatcher hands a command once the command line is understood.
struct CommandContext
{
    ResultPrinter &results;
    ProgressPrinter &progress;
    QStringList arguments;          // the positional arguments after the command's name
    QStringList named_ports;        // --port, in the order given
    QString config_path;            // --config, empty when not given
    QString record_path;            // --record, empty when not given
    QStringList trusted_keys;       // --trust, public keys trusted besides the installation's and the user's
    QString key_path;               // --key, the private key that signs
    QString model;                  // --model, the model a set is signed for
    QString security_version;       // --security-version, as given
    QString expires;                // --expires, as given
    QString since;                  // report --since, empty when not given
    QString until;                  // report --until
    QString csv_path;               // report --csv
    QString html_path;              // report --html
    QString database;               // --database, the plant's records database; empty when not given
    QStringList stations;           // report --station, in the order given
    bool all = false;               // upgrade --all
    bool watch = false;             // upgrade --watch
    bool worker = false;            // upgrade --worker: one box, reported to the station that started it
    QStringList worker_arguments;   // the options a station hands each of its workers
    RunTimings timings;             // the pauses and bounds of the upgrades it runs

    // The ports a command works on: exactly those named with --port, listed
    // by the system or not; without --port every port the system lists.
    QStringList ports() const { return named_ports.isEmpty() ? Uart::get_uart_list() : named_ports; }
};

// One subcommand of k7q2tool. Commands only present the library's classes:
// they call the engine, discovery, builder or reader and print what comes back.
class ToolCommand
{
public:
    virtual ~ToolCommand() = default;

    virtual QString name() const = 0;
    virtual QString synopsis() const = 0;      // the arguments after the name, for the usage line
    virtual QString description() const = 0;   // the help text, lines of at most 79 characters
    // The options it takes besides the common ones (--json, --verbose,
    // --help), by their long names: "port", "config" ...
    virtual QStringList options() const { return {}; }
    // False when the positional arguments cannot be right; the dispatcher then
    // prints the usage and does nothing.
    virtual bool accepts(const QStringList &arguments) const = 0;

    // One of the ExitStatus values.
    virtual int run(const CommandContext &context) = 0;
};

#endif
