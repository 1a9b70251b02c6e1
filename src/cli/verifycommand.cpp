#include "verifycommand.h"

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
    return QStringLiteral(
        "Checks the firmware set in FOLDER (or the folder of the configuration\n"
        "file FOLDER names) as a station does before it packs: manifest.json must\n"
        "be signed (manifest.json.sig) by a trusted key, every file it lists must\n"
        "have its size and SHA-256, and every file of the folder must be listed.\n"
        "Trusted keys: keys/*.pub of the installation folder and of\n"
        "~/.config/k7q2-upgrader/keys/, and each --trust FILE.\n"
        "Prints the signer's fingerprint (short: the first 16 hexadecimal digits\n"
        "of the SHA-256 of its public key) and the model; otherwise what is wrong,\n"
        "at stage firmware with code unsigned, untrusted or altered (naming the\n"
        "first file that differs, or the manifest), and exit status 6.");
}

int VerifyCommand::run(const CommandContext &context)
{
    const QFileInfo given(context.arguments.first());
    if (!given.exists()) {
        context.results.print_usage_error(QStringLiteral("%1 does not exist").arg(given.filePath()));
        return ExitStatus::kBadUsage;
    }
    const TrustStore trust = TrustStore::standard(context.trusted_keys);
    for (const QString &file : trust.problems())
        std::fprintf(stderr, "k7q2tool verify: warning: %s is not an Ed25519 public key in PEM; not trusted\n",
                     qPrintable(file));
    const FirmwareSet set(given.isDir() ? given.filePath() : given.absolutePath());
    const SetVerdict verdict = set.verify(trust);

    ResultRecord record;
    record.add(QStringLiteral("folder"), set.folder())
        .add(QStringLiteral("result"), verdict.code == SetVerdict::kSigned ? QStringLiteral("signed")
                                                                             : QStringLiteral("failed"))
        .add(QStringLiteral("code"), verdict.code_name())
        .add(QStringLiteral("model"), verdict.model.isEmpty() ? QJsonValue() : QJsonValue(verdict.model))
        .add(QStringLiteral("fingerprint"),
             verdict.fingerprint.isEmpty() ? QJsonValue() : QJsonValue(verdict.fingerprint))
        .add(QStringLiteral("short_fingerprint"), SigningKey::short_fingerprint(verdict.fingerprint));
    if (verdict.code == SetVerdict::kSigned) {
        context.results.print(record);
        return ExitStatus::kSuccess;
    }
    if (!verdict.file.isEmpty())
        record.add(QStringLiteral("file"), verdict.file);
    record.add(QStringLiteral("stage"), QStringLiteral("firmware")).add(QStringLiteral("reason"), verdict.detail);
    if (context.results.is_json())
        context.results.print(record);
    context.results.print_failure_line(name(), QStringLiteral("firmware"), verdict.code_name(), verdict.detail);
    return ExitStatus::kFirmwareRefused;
}
