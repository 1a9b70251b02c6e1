/*
 * Checks one firmware set against the trusted keys and reports the outcome as a record and an exit
 * status. run() turns its argument into a folder, builds the trust store and leaves the decision
 * to FirmwareSet::verify(); what follows only translates that one SetVerdict into output. A signed
 * set ends with the plain record and success, while any other code adds the failure fields and
 * ends with the firmware refusal status.
 */
#include "verifycommand.h"

#include "process/failurehelp.h"
#include "exitstatus.h"
#include "firmware/firmwareset.h"
#include "firmware/signingkey.h"
#include "firmware/truststore.h"
#include "resultprinter.h"
#include "process/resultrecord.h"

#include <QFileInfo>
#include <QJsonValue>
#include <cstdio>

QString VerifyCommand::description() const
{
    // This is fixed text: the codes, key folders and exit status 6 named here do not follow the
    // code, so a change to either has to be made in both.
    return QStringLiteral(
        "Checks the firmware set in FOLDER (or the folder of the configuration\n"
        "file FOLDER names) as a station does before it packs: manifest.json must\n"
        "be signed (manifest.json.sig) by a trusted key, every file it lists must\n"
        "have its size and SHA-256, and every file of the folder must be listed.\n"
        "Trusted keys: keys/*.pub of the installation folder, of\n"
        "/etc/k7q2-upgrader/keys/ and of ~/.config/k7q2-upgrader/keys/, and each\n"
        "--trust FILE; not a key in a folder every user may write, a key file\n"
        "every user may write or a link out of its folder (a warning says why).\n"
        "A set holding a symbolic link, a pipe, a socket or a device is refused\n"
        "(code altered, naming it); nothing but regular files is opened.\n"
        "Prints the signer's fingerprint (short: the first 16 hexadecimal digits\n"
        "of the SHA-256 of its public key) and the model; otherwise what is wrong,\n"
        "at stage firmware with code unsigned, untrusted, altered (naming the\n"
        "first file that differs, or the manifest), revoked (the signer's\n"
        "fingerprint is listed in keys/revoked/) or expired (past the manifest's\n"
        "expiry date), and exit status 6. Also prints the manifest's\n"
        "security_version (0 without one) and expires (null without one).");
}

int VerifyCommand::run(const CommandContext &context)
{
    // first() needs a non-empty list; accepts() admits exactly one argument, so it has to be asked
    // before run().
    const QFileInfo given(context.arguments.first());
    if (!given.exists()) {
        context.results.print_usage_error(QStringLiteral("%1 does not exist").arg(given.filePath()));
        return ExitStatus::kBadUsage;
    }
    const TrustStore trust = TrustStore::standard(context.trusted_keys);
    for (const QString &problem : trust.problems())
        std::fprintf(stderr, "k7q2tool verify: warning: %s\n", qPrintable(problem));
    // A file stands for the folder that holds it: "sets/a/x.ini" checks "sets/a", made absolute.
    // The file's own name plays no part in the choice.
    const FirmwareSet set(given.isDir() ? given.filePath() : given.absolutePath());
    const SetVerdict verdict = set.verify(trust);

    ResultRecord record;
    // Model, fingerprint and expiry are written as null when the verdict has none, so their keys
    // are present in success and failure records alike.
    record.add(QStringLiteral("folder"), set.folder())
        .add(QStringLiteral("command"), name())
        .add(QStringLiteral("result"), verdict.code == SetVerdict::kSigned ? QStringLiteral("signed")
                                                                             : QStringLiteral("failed"))
        .add(QStringLiteral("code"), verdict.code_name())
        .add(QStringLiteral("model"), verdict.model.isEmpty() ? QJsonValue() : QJsonValue(verdict.model))
        .add(QStringLiteral("fingerprint"),
             verdict.fingerprint.isEmpty() ? QJsonValue() : QJsonValue(verdict.fingerprint))
        .add(QStringLiteral("short_fingerprint"), SigningKey::short_fingerprint(verdict.fingerprint))
        .add(QStringLiteral("security_version"), double(verdict.security_version))
        .add(QStringLiteral("expires"),
             verdict.expires.isValid() ? QJsonValue(verdict.expires.toString(Qt::ISODate)) : QJsonValue());
    if (verdict.code == SetVerdict::kSigned) {
        context.results.print(record);
        return ExitStatus::kSuccess;
    }
    if (!verdict.file.isEmpty())
        record.add(QStringLiteral("file"), verdict.file);
    // Built before anything is printed, because its hint goes into the record and the whole of it
    // into the failure line.
    const FailureHelp help =
        FailureHelp::of_firmware(verdict.code_name(), SigningKey::short_fingerprint(verdict.fingerprint));
    record.add(QStringLiteral("stage"), QStringLiteral("firmware")).add(QStringLiteral("reason"), verdict.detail);
    if (!help.hint.isEmpty())
        record.add(QStringLiteral("hint"), help.hint);
    // With JSON output a failure gives both the record and the failure line; otherwise the failure
    // line alone.
    if (context.results.is_json())
        context.results.print(record);
    context.results.print_failure_line(name(), QStringLiteral("firmware"), verdict.code_name(), verdict.detail, help);
    return ExitStatus::kFirmwareRefused;
}
