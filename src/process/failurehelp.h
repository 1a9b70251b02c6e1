#ifndef FAILUREHELP_H
#define FAILUREHELP_H

#include "process/failurekind.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class PortRefusal;
struct PortProbe;

// What a failure line adds for the operator: the port's own words for what
// went wrong with it, and a hint of what to do about this kind of failure
// (which kind a failure is, the tool shares with the window).
//   k7q2tool upgrade: failed at burning, code -3: <reason>; port /dev/ttyUSB0: Input/output error
//   Hint: the box's port went away during the transfer: ...
struct FailureHelp : FailureKind
{
    // Why a failed transfer's last question went unanswered, as
    // link_error_name() writes it ("port-gone", "timed-out", ...); empty for
    // any other failure. The JSON "cause".
    QString cause;
    // "port NAME: TEXT" for each port with words of its own, joined by "; ";
    // the same text is the line's tail (after "; ") and the JSON "port_error".
    QString port_error;
    QString hint;

    static FailureHelp of(Kind kind, const QString &port = QString(), const QString &error_text = QString());
    // For a discovery that found no box: the words of every port that failed.
    static FailureHelp of_discovery(const QList<PortProbe> &probes);
    // A port another program held or this user may not open.
    static FailureHelp of_refusal(const PortRefusal &refusal);
    // A firmware set refused with `code` (SetVerdict::code_name()).
    // The next step for a refused firmware set; an untrusted one names the
    // key that signed it.
    static FailureHelp of_firmware(const QString &code, const QString &short_fingerprint = QString());
    // A transfer (or what precedes it) that ended with the engine's answer
    // `result`, its last question unanswered for `cause`.
    static FailureHelp of_transfer(EngineResult result, LinkError cause, const QString &port,
                                   const QString &error_text);

    // The kind whose hint this is; kNoHint for any other text.
    static Kind kind_of_hint(const QString &hint);

    // The object with "cause", "port_error" and "hint" added where there are any.
    QJsonObject added_to(QJsonObject object) const;

private:
    static QString port_error_of(const QString &port, const QString &error_text);
    static QString hint_for(Kind kind);
    static bool is_hint_of(const QString &hint, const QString &given);
};

#endif
