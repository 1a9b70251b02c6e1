#ifndef TOOLCOMMAND_H
#define TOOLCOMMAND_H

#include <QString>
#include <QStringList>

class ProgressPrinter;
class ResultPrinter;

// What the dispatcher hands a command once the command line is understood.
struct CommandContext
{
    QStringList arguments;     // the positional arguments after the command's name
    QString config_path;       // --config, empty when not given
    ResultPrinter &results;
    ProgressPrinter &progress;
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
    virtual bool takes_json() const { return false; }
    virtual bool takes_config() const { return false; }
    // False when the positional arguments cannot be right; the dispatcher then
    // prints the usage and does nothing.
    virtual bool accepts(const QStringList &arguments) const = 0;

    // One of the ExitStatus values.
    virtual int run(const CommandContext &context) = 0;
};

#endif
