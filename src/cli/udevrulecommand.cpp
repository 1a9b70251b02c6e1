/*
 * Prints a udev rule for one serial port, either as a JSON record or as text that is itself a
 * valid rules file. run() lets chosen_port() settle on a port, asks UdevRule for its USB id and
 * builds the rule from that id. When no port can be chosen, chosen_port() has already printed the
 * failure and set the exit status, so run() just returns it.
 */
#include "udevrulecommand.h"

#include "exitstatus.h"
#include "firstbox.h"
#include "process/failurehelp.h"
#include "process/resultrecord.h"
#include "resultprinter.h"
#include "utilities/udevrule.h"

#include <QJsonArray>

QString UdevRuleCommand::description() const
{
    return QStringLiteral(
        "Prints the udev rule for the box's USB serial adapter (its USB vendor\n"
        "and product id): the dialout group and the user at the desktop\n"
        "(uaccess) may open it, and ModemManager leaves it alone. The lines\n"
        "before the rule are comments that give the commands installing and\n"
        "loading it, so the output can go to the rules file as it is:\n"
        "\n"
        "  k7q2tool udev-rule | sudo tee /etc/udev/rules.d/70-k7q2-box.rules\n"
        "  sudo udevadm control --reload && sudo udevadm trigger\n"
        "\n"
        "Without --port the rule is for the first box a scan finds, or else for\n"
        "the first port this user may not open. A port without a USB id (a\n"
        "pseudo-terminal, a network bridge) gets no rule: exit status 1.");
}

QString UdevRuleCommand::chosen_port(const CommandContext &context, int &status) const
{
    // A single named port is taken as it is, without asking whether a box answers there. With two
    // or more, the scan below decides among them.
    if (context.named_ports.size() == 1)
        return context.named_ports.first();
    FirstBox box;
    if (box.find(context.ports()))
        return box.probe.port;
    // No box answered, so a port this user is forbidden to open is the best guess: it is the very
    // case the rule is meant to cure. Ports refused for another reason are passed over.
    for (const PortRefusal &refusal : qAsConst(box.refused)) {
        if (refusal.kind() == PortRefusal::kForbidden)
            return refusal.port();
    }
    context.results.print_failure(name(), QStringLiteral("discovery"), QStringLiteral("no-box"),
                                  context.named_ports.isEmpty() ? QStringLiteral("no box answered")
                                                                : QStringLiteral("name one port with --port"),
                                  FailureHelp::of_discovery(box.probes));
    // Reached with no named port or with several: the first means no box is there, the second that
    // the command line has to be narrowed to one port.
    status = context.named_ports.isEmpty() ? ExitStatus::kNoBox : ExitStatus::kBadUsage;
    return QString();
}

int UdevRuleCommand::run(const CommandContext &context)
{
    // This starting value is not returned for an empty port after a failed choice, as
    // chosen_port() overwrites it there.
    int status = ExitStatus::kSuccess;
    const QString port = chosen_port(context, status);
    if (port.isEmpty())
        return status;
    const QString usb_id = UdevRule::usb_id_of(port);
    if (usb_id.isEmpty()) {
        context.results.print_failure(name(), QStringLiteral("port"), QStringLiteral("no-usb-id"),
                                      QStringLiteral("port %1 has no USB vendor and product id, so no udev rule can "
                                                     "name it").arg(port));
        return ExitStatus::kFailed;
    }
    const QString rule = UdevRule::rule(usb_id);
    // With JSON the rule and the commands are fields of their own; the text form below has to
    // carry the commands as comments instead.
    if (context.results.is_json()) {
        ResultRecord record;
        record.add(QStringLiteral("port"), port)
            .add(QStringLiteral("vid_pid"), usb_id)
            .add(QStringLiteral("rules_file"), UdevRule::rules_file())
            .add(QStringLiteral("rule"), rule)
            .add(QStringLiteral("commands"), QJsonArray::fromStringList(UdevRule::load_commands()));
        context.results.print(record);
        return ExitStatus::kSuccess;
    }
    QStringList lines{QStringLiteral("# The K7Q2 box on %1 (USB %2). Install and load this rule with:").arg(port, usb_id),
                      QStringLiteral("#   %1 | sudo tee %2").arg(UdevRule::tool_command(port), UdevRule::rules_file())};
    for (const QString &command : UdevRule::load_commands())
        lines << QStringLiteral("#   ") + command;
    // The rule comes last and is the one entry without a leading #, so everything before it is
    // ignored when the output is used as a rules file.
    lines << QStringLiteral("# then plug the box in again.") << rule;
    for (const QString &line : qAsConst(lines))
        context.results.print_line(line);
    return ExitStatus::kSuccess;
}
