#ifndef FAILUREHELP_H
#define FAILUREHELP_H

#include <QJsonObject>
#include <QList>
#include <QString>

class PortRefusal;
struct PortProbe;

// What a failure line adds for the operator: the port's own words for what
// went wrong with it, and a hint of what to do about this kind of failure.
//   k7q2tool upgrade: failed at burning, code -3: <reason>; port /dev/ttyUSB0: Input/output error
//   Hint: the box's port went away during the transfer: ...
struct FailureHelp
{
    // The failures a hint is known for: those that involve the box's port.
    enum Kind {
        kNoHint,
        kNoBoxAnswered,    // discovery heard no box
        kBoxSilent,        // the box stopped answering while its port stayed open
        kPortLost,         // the port went away, or failed, during the transfer
        kPortNotOpened,    // the box's port could not be opened for the transfer
        kBoxNotBack,       // after the package the box did not come back, or stopped reporting
        kPortForbidden,    // this user may not open the port
        kPortHeld,         // another program holds the port
    };

    // "port NAME: TEXT" for each port with words of its own, joined by "; ";
    // the same text is the line's tail (after "; ") and the JSON "port_error".
    QString port_error;
    QString hint;

    static FailureHelp of(Kind kind, const QString &port = QString(), const QString &error_text = QString());
    // For a discovery that found no box: the words of every port that failed.
    static FailureHelp of_discovery(const QList<PortProbe> &probes);
    // A port another program held or this user may not open.
    static FailureHelp of_refusal(const PortRefusal &refusal);
    // A transfer (or what precedes it) that ended with the engine's answer `result`.
    static FailureHelp of_transfer(int result, const QString &port, const QString &error_text);

    // The kind whose hint this is; kNoHint for any other text.
    static Kind kind_of_hint(const QString &hint);

    // The object with "port_error" and "hint" added where there are any.
    QJsonObject added_to(QJsonObject object) const;

private:
    static QString port_error_of(const QString &port, const QString &error_text);
    static QString hint_for(Kind kind);
};

#endif
