#include "signcommand.h"

#include "exitstatus.h"
#include "firmware/firmwareset.h"
#include "firmware/signingkey.h"
#include "resultprinter.h"
#include "process/resultrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kLargestKeyFileBytes = 64 * 1024;

SigningKey read_private_key(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestKeyFileBytes)
        return SigningKey();
    return SigningKey::from_private_pem(file.readAll());
}

}

QString SignCommand::description() const
{
    return QStringLiteral(
        "Signs the firmware set in FOLDER (an upgrade configuration's folder, such\n"
        "as internal_upg/K7Q2A/) with the private key --key KEYFILE made by\n"
        "`keygen`: writes FOLDER/manifest.json, which names the model, the\n"
        "configuration file and every file of the folder with its size and\n"
        "SHA-256, and FOLDER/manifest.json.sig, the Ed25519 signature of the\n"
        "manifest's exact bytes. Both are written complete or not at all.\n"
        "Packages (*.img) that runs built in the folder are left out.\n"
        "--model names the box model the set is for (default: the folder's name);\n"
        "a station refuses the set for a box that reports another model.");
}

QString SignCommand::config_of(const QString &folder)
{
    const QDir dir(folder);
    QStringList found = dir.entryList({QStringLiteral("*_upg.ini")}, QDir::Files);
    if (found.isEmpty())
        found = dir.entryList({QStringLiteral("*.ini")}, QDir::Files);
    return found.size() == 1 ? found.first() : QString();
}

int SignCommand::run(const CommandContext &context)
{
    const QString folder = context.arguments.first();
    if (!QFileInfo(folder).isDir()) {
        context.results.print_usage_error(QStringLiteral("%1 is not a folder; nothing was signed").arg(folder));
        return ExitStatus::kBadUsage;
    }
    if (context.key_path.isEmpty()) {
        context.results.print_usage_error(QStringLiteral("sign needs --key KEYFILE, a private key made by keygen"));
        return ExitStatus::kBadUsage;
    }
    const SigningKey key = read_private_key(context.key_path);
    if (!key.has_private()) {
        context.results.print_usage_error(
            QStringLiteral("%1 is not an Ed25519 private key in PEM; nothing was signed").arg(context.key_path));
        return ExitStatus::kBadUsage;
    }
    const QString config = config_of(folder);
    if (config.isEmpty()) {
        context.results.print_usage_error(
            QStringLiteral("%1 holds no single upgrade configuration (*_upg.ini); nothing was signed").arg(folder));
        return ExitStatus::kBadUsage;
    }
    const FirmwareSet set(folder);
    const QString model = context.model.isEmpty() ? QFileInfo(set.folder()).fileName() : context.model;
    QString problem;
    if (!set.sign(key, model, config, problem)) {
        context.results.print_failure(name(), QStringLiteral("firmware"), QStringLiteral("write"), problem);
        return ExitStatus::kFailed;
    }
    ResultRecord record;
    record.add(QStringLiteral("folder"), set.folder())
        .add(QStringLiteral("model"), model)
        .add(QStringLiteral("config"), config)
        .add(QStringLiteral("fingerprint"), key.fingerprint())
        .add(QStringLiteral("short_fingerprint"), SigningKey::short_fingerprint(key.fingerprint()));
    context.results.print(record);
    return ExitStatus::kSuccess;
}
