#include "failurehelp.h"

#include "process/deviceupgrade.h"
#include "process/portprobe.h"
#include "utilities/portrefusal.h"

#include <QStringList>

// Every hint the tool gives, by the kind of failure.
QString FailureHelp::hint_for(Kind kind)
{
    switch (kind) {
    case kNoBoxAnswered:
        return QStringLiteral("check the cable (a data cable, not a charging one) and that the box is switched on; "
                              "`k7q2tool ports` lists the ports the system sees, and a port it does not list is "
                              "named with --port");
    case kBoxSilent:
        return QStringLiteral("the box stopped answering: check the cable and that the box is switched on, then "
                              "start again");
    case kPortLost:
        return QStringLiteral("the box's port went away: check the cable and any USB hub between, plug the box in "
                              "again and start again");
    case kPortNotOpened:
        return QStringLiteral("the box's port could not be opened: check that the box is still plugged in; "
                              "`k7q2tool ports` lists the ports the system sees");
    case kBoxNotBack:
        return QStringLiteral("the box may still be upgrading its units: leave it connected and powered, wait a few "
                              "minutes and run `k7q2tool scan`");
    case kPortForbidden:
        return QStringLiteral("join the dialout group or add the udev rule the README gives, then log in again or "
                              "plug the box in again");
    case kPortHeld:
        return QStringLiteral("close the other program that has the port open (`fuser -v PORT` names it), or let "
                              "its run end, then try again");
    case kNoHint:
        break;
    }
    return QString();
}

FailureHelp::Kind FailureHelp::kind_of_hint(const QString &hint)
{
    for (const Kind kind : {kNoBoxAnswered, kBoxSilent, kPortLost, kPortNotOpened, kBoxNotBack, kPortForbidden, kPortHeld}) {
        if (!hint.isEmpty() && hint == hint_for(kind))
            return kind;
    }
    return kNoHint;
}

FailureHelp FailureHelp::of(Kind kind, const QString &port, const QString &error_text)
{
    FailureHelp help;
    help.port_error = port_error_of(port, error_text);
    help.hint = hint_for(kind);
    return help;
}

FailureHelp FailureHelp::of_discovery(const QList<PortProbe> &probes)
{
    QStringList errors;
    for (const PortProbe &probe : probes) {
        const QString error = port_error_of(probe.port, probe.port_error);
        if (!error.isEmpty())
            errors << error;
    }
    FailureHelp help = of(kNoBoxAnswered);
    help.port_error = errors.join(QStringLiteral("; "));
    return help;
}

FailureHelp FailureHelp::of_refusal(const PortRefusal &refusal)
{
    const Kind kind = refusal.kind() == PortRefusal::kForbidden ? kPortForbidden
                      : refusal.kind() == PortRefusal::kHeld    ? kPortHeld
                                                                : kNoHint;
    return of(kind, refusal.port(), refusal.error_text());
}

FailureHelp FailureHelp::of_transfer(int result, const QString &port, const QString &error_text)
{
    Kind kind = kNoHint;
    if (result == DeviceUpgrade::kNoPort)
        kind = kPortNotOpened;
    else if (!error_text.isEmpty())
        kind = kPortLost;
    else if (result == DeviceUpgrade::kBoxTimedOut)
        kind = kBoxSilent;
    return of(kind, port, error_text);
}

QString FailureHelp::port_error_of(const QString &port, const QString &error_text)
{
    if (error_text.isEmpty())
        return QString();
    return QStringLiteral("port %1: %2").arg(port, error_text.simplified());
}

QJsonObject FailureHelp::added_to(QJsonObject object) const
{
    if (!port_error.isEmpty())
        object.insert(QStringLiteral("port_error"), port_error);
    if (!hint.isEmpty())
        object.insert(QStringLiteral("hint"), hint);
    return object;
}
