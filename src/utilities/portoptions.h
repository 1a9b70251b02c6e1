#ifndef PORTOPTIONS_H
#define PORTOPTIONS_H

#include <QString>
#include <QStringList>

// Serial ports the system does not list (pseudo-terminals, Bluetooth and
// network bridges) are named on the command line, "--port NAME" or
// "--port=NAME", as often as needed. The window passes them on here, so that
// every refresh and upgrade offers them after the ports the system lists.
// (k7q2tool reads its own --port, which selects exactly the ports named.)
class PortOptions
{
public:
    // The names in the order given. A "--port" without a name leaves a
    // message in `error` (when given) and is otherwise ignored.
    static QStringList named_ports(const QStringList &arguments, QString *error = nullptr);

    // Reads the names from the program's arguments (argument 0, the program,
    // is skipped) and hands them to Uart. False, with the message in `error`,
    // when a "--port" has no name; the ports that were named are used anyway.
    static bool apply(const QStringList &arguments, QString *error = nullptr);

    // Hands the ports the settings ban ([app] ban_ports, names separated by
    // "%") to Uart, so that none of them is listed, probed or opened.
    static void apply_banned_ports();
};

#endif
