/*
 * Turns a kind of failure into advice for the operator and bundles it with the port's own error
 * text and, for a transfer, the name of its link error. Text flows from hint_for through of(),
 * which puts the port's name into it; the discovery, refusal and transfer builders all go through
 * of(), while firmware codes are looked up in a table of their own. kind_of_hint runs the other
 * way and recovers the kind from a finished hint by comparing it with freshly made ones, so the
 * wording serves as a key as well as a message. added_to writes whatever was filled in into a JSON
 * object.
 */
#include "failurehelp.h"

#include "process/portprobe.h"
#include "utilities/porthold.h"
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
    // The capital PORT is a placeholder: of() replaces it and is_hint_of() splits at it. Both
    // match case, so "ports" and "--port" in other hints stay as they are.
    case kPortForbidden:
        return QStringLiteral("run `k7q2tool udev-rule -p PORT` for the rule that allows it, or join the dialout "
                              "group; then plug the box in again");
    // The braces end the scope of finder here; without them the later case labels would jump over
    // its initialisation, which C++ rejects.
    case kPortHeld: {
        const QString finder = PortHold::holder_finder();
        return QStringLiteral("close the other program that has the port open")
               + (finder.isEmpty() ? QString() : QStringLiteral(" (") + finder + QLatin1Char(')'))
               + QStringLiteral(", or let its run end, then try again");
    }
    case kBoxBackSilent:
        return QStringLiteral("the box's port came back after its restart but the box does not answer: unplug it, "
                              "plug it in again, wait ten seconds and start again");
    case kNoHint:
        break;
    }
    return QString();
}

// A code that is not in the table leaves the hint empty, and added_to then writes no "hint" field.
FailureHelp FailureHelp::of_firmware(const QString &code, const QString &short_fingerprint)
{
    static const struct {
        const char *code;
        const char *hint;
    } kFirmwareHints[] = {
        {"unsigned", "sign the set (`k7q2tool sign`), or set require_signed=0 under [security] to accept unsigned "
                     "sets with a warning"},
        {"untrusted", "the set is signed by key KEY, which this station does not trust; if it is the maker's key, "
                      "put its .pub into /etc/k7q2-upgrader/keys/ (every user of this machine) or "
                      "~/.config/k7q2-upgrader/keys/ (you alone), or name it with --trust FILE"},
        {"altered", "restore the named file from the maker's copy, or have the maker sign the set again; a set "
                    "holds regular files only, no links"},
        {"model-mismatch", "use the set made for the box's model"},
        {"outside", "make the named setting a folder inside the set; `k7q2tool verify FOLDER` checks the set"},
        {"revoked", "the maker withdrew this key: get the set signed with the maker's current key"},
        {"expired", "the set is past its expiry date: get the maker's newer set"},
        {"rollback", "the set is older than one this station flashed for the model: use the maker's newer set"},
    };
    FailureHelp help;
    // The capital KEY is replaced in whichever hint matches, so a new hint must not use that word
    // in capitals for anything else.
    for (const auto &known : kFirmwareHints) {
        if (code == QLatin1String(known.code))
            help.hint = QString::fromUtf8(known.hint)
                            .replace(QLatin1String("KEY"),
                                     short_fingerprint.isEmpty() ? QStringLiteral("(none named)") : short_fingerprint);
    }
    return help;
}

// A hint as given, with its "PORT" filled in by the port's name.
bool FailureHelp::is_hint_of(const QString &hint, const QString &given)
{
    const QStringList around = given.split(QStringLiteral("PORT"));
    if (around.size() == 1)
        return hint == given;
    // The size test demands at least one character in place of the four of PORT and keeps the two
    // ends from overlapping. With "-p PORT for" (11 characters) a hint needs more than 7: "-p X
    // for" has 8 and matches, while "-p for" has 6 and fails, though it starts with "-p " and ends
    // with " for" by sharing a space.
    return hint.size() > given.size() - 4 && hint.startsWith(around.first()) && hint.endsWith(around.last());
}

FailureHelp::Kind FailureHelp::kind_of_hint(const QString &hint)
{
    // A kind that gains a hint in hint_for must be listed here too, or its hint comes back as
    // kNoHint.
    for (const Kind kind : {kNoBoxAnswered, kBoxSilent, kPortLost, kPortNotOpened, kBoxNotBack, kPortForbidden, kPortHeld,
                            kBoxBackSilent}) {
        if (!hint.isEmpty() && is_hint_of(hint, hint_for(kind)))
            return kind;
    }
    return kNoHint;
}

FailureHelp FailureHelp::of(Kind kind, const QString &port, const QString &error_text)
{
    FailureHelp help;
    help.port_error = port_error_of(port, error_text);
    help.hint = hint_for(kind);
    // Without a port name the word PORT stays in the hint for the reader to fill in.
    if (!port.isEmpty())
        help.hint.replace(QStringLiteral("PORT"), port);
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
    // of() was given no port error, so the joined list is set afterwards; ports without an error
    // text are left out of it.
    help.port_error = errors.join(QStringLiteral("; "));
    return help;
}

FailureHelp FailureHelp::of_refusal(const PortRefusal &refusal)
{
    return of(kind_of_refusal(refusal), refusal.port(), refusal.error_text());
}

FailureHelp FailureHelp::of_transfer(EngineResult result, LinkError cause, const QString &port,
                                     const QString &error_text)
{
    // The flag tells kind_of_transfer whether the port itself reported an error, apart from the
    // link's cause.
    FailureHelp help = of(kind_of_transfer(result, cause, !error_text.isEmpty()), port, error_text);
    help.cause = link_error_name(cause);
    return help;
}

QString FailureHelp::port_error_of(const QString &port, const QString &error_text)
{
    if (error_text.isEmpty())
        return QString();
    // simplified() folds line breaks and runs of spaces so the error stays on one line. Both
    // values go into a single arg() call, so a "%2" inside the port's name is not taken for a
    // place marker.
    return QStringLiteral("port %1: %2").arg(port, error_text.simplified());
}

// Works on its own copy of the object and returns it. An empty field adds no key, while a filled
// one overwrites a key of the same name.
QJsonObject FailureHelp::added_to(QJsonObject object) const
{
    if (!cause.isEmpty())
        object.insert(QStringLiteral("cause"), cause);
    if (!port_error.isEmpty())
        object.insert(QStringLiteral("port_error"), port_error);
    if (!hint.isEmpty())
        object.insert(QStringLiteral("hint"), hint);
    return object;
}
