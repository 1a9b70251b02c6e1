#ifndef UDEVRULE_H
#define UDEVRULE_H

#include <QString>
#include <QStringList>

class QSerialPortInfo;

// The udev rule that lets the user at the desktop (uaccess) and the dialout
// group open the box's USB serial adapter, and keeps ModemManager from
// probing it as a modem.
class UdevRule
{
public:
    // "10c4:ea60", as lsusb writes USB ids; empty when the port has none.
    static QString usb_id(const QSerialPortInfo &info);
    // The port's USB id, looked up by its name, its path or a link to it;
    // empty when the system knows none (a pseudo-terminal, a bridge).
    static QString usb_id_of(const QString &port);
    // The rule's line for a "vvvv:pppp" USB id.
    static QString rule(const QString &usb_id);
    // Where the rule is installed.
    static QString rules_file();
    // The commands that make udev load the rule and apply it to the plugged-in box.
    static QStringList load_commands();
    // The command of this tool that prints the rule for `port`.
    static QString tool_command(const QString &port);
};

#endif
