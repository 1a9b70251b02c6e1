#ifndef BOXOUTCOME_H
#define BOXOUTCOME_H

#include "failurehelp.h"
#include "process/portprobe.h"
#include "resultrecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// What became of one box's upgrade: the box (port, model, version, serial and
// its unit versions before), how the run ended (result, stage, code, reason),
// the unit versions it reported afterwards, when it ended and how long it
// took. The same object is the --json result of `upgrade`, one line of
// `upgrade --all` and `--watch`, and one line of a --record file.
struct BoxOutcome
{
    static constexpr const char *kSucceededStage = "succeeded";

    // How the run ended, which decides the tool's exit status.
    enum class Ending { kVerified, kFailed, kPortRefused, kFirmwareRefused };

    PortProbe box;
    bool verified = false;
    Ending ending = Ending::kFailed;
    QString stage = QLatin1String(kSucceededStage);   // where a failed run stopped
    QJsonValue code = 0;   // the number that stage reported; "held" or "forbidden" at stage "port";
                           // "unsigned", "untrusted", "altered" or "model-mismatch" at stage "firmware"
    QString reason;                                   // a failure in words
    FailureHelp help;   // the transfer's cause, the port's words and a hint, where a failure has them
    QByteArray after_sn_reply;   // what the units reported at the check; empty when not that far
    QDateTime ended;
    double seconds = 0;

    // Only a verified run has these.
    ResultRecord packed_versions;
    QString package_path;
    QString message;

    // The signer of the firmware set (empty when unsigned) and the SHA-256
    // of the package packed for the box (empty when none was packed).
    QString fingerprint;
    QString package_sha256;

    static constexpr const char *kFirmwareStage = "firmware";

    ResultRecord record() const;

    // What a station prints when a box ends, one line and a hint line after
    // a failure that has one:
    //   /dev/ttyUSB0  K7Q2A0000001  verified in 41.2 s
    //   /dev/ttyUSB1  K7Q2A0000002  failed at following-box, code 8: <reason> (33.0 s)
    //   /dev/ttyUSB2  K7Q2A0000003  failed at burning, code -3: <reason>; port /dev/ttyUSB2: <its words> (3.1 s)
    //   Hint: ...
    static QString line(const QJsonObject &outcome);
};

#endif
