/*
 * Checks everything a signature needs, then has FirmwareSet write it and prints what was signed.
 * run() goes through folder, key, configuration and limits in turn and ends with a usage error at
 * the first that doesn't fit, before anything is written. sign() then does the part that can fail
 * for reasons in the folder, which it reports as stage "firmware".
 */
#include "signcommand.h"

#include "exitstatus.h"
#include "firmware/firmwareset.h"
#include "firmware/signingkey.h"
#include "resultprinter.h"
#include "process/resultrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>

namespace {

// 65536 bytes; a file of exactly that size is still read. The limit keeps a large file named by
// mistake from being loaded into memory.
constexpr qint64 kLargestKeyFileBytes = 64 * 1024;

SigningKey read_private_key(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened or is too large gives an empty key instead of an error of its
    // own. run() sees that through has_private() and prints the same message as for a file that is
    // not a key.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestKeyFileBytes)
        return SigningKey();
    return SigningKey::from_private_pem(file.readAll());
}

// --security-version and --expires as the manifest takes them; the reason
// when they are not.
QString read_limits(const CommandContext &context, FirmwareSet::Signing &signing)
{
    // Starts true so that a missing option passes and leaves the default in place. Text such as
    // "1.5" or a number too large for 64 bits makes it false; "-1" is a whole number and is caught
    // by the second half of the test.
    bool whole = true;
    if (!context.security_version.isEmpty())
        signing.security_version = context.security_version.toLongLong(&whole);
    if (!whole || signing.security_version < 0)
        return QStringLiteral("--security-version needs a whole number of 0 or more, not %1")
            .arg(context.security_version);
    // A day that doesn't exist, such as 2030-02-30, gives an invalid date and is refused below.
    // Without the option the date stays invalid too, which sign() reports as null, so the test
    // must ask for the option as well.
    if (!context.expires.isEmpty())
        signing.expires = QDate::fromString(context.expires, Qt::ISODate);
    if (!context.expires.isEmpty() && !signing.expires.isValid())
        return QStringLiteral("--expires needs a date as YYYY-MM-DD, not %1").arg(context.expires);
    return QString();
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
        "Packages (*.img) that runs built in the folder are left out. A folder\n"
        "that holds a symbolic link, a pipe, a socket or a device is not signed\n"
        "(stage firmware, code irregular, naming it).\n"
        "--model names the box model the set is for (default: the folder's name);\n"
        "a station refuses the set for a box that reports another model.\n"
        "--security-version N (default 0) is raised when older sets must no\n"
        "longer be flashed: a station remembers per model the highest it flashed\n"
        "and refuses a lower one (code rollback). --expires DATE (YYYY-MM-DD) is\n"
        "the last day the set may be flashed (code expired after it).");
}

QString SignCommand::config_of(const QString &folder)
{
    const QDir dir(folder);
    // The wider *.ini is tried only when no *_upg.ini exists. With a_upg.ini and b.ini the first
    // is taken; with a_upg.ini and b_upg.ini the result is empty, since choosing between them
    // would be a guess. The name comes back without its folder.
    QStringList found = dir.entryList({QStringLiteral("*_upg.ini")}, QDir::Files);
    if (found.isEmpty())
        found = dir.entryList({QStringLiteral("*.ini")}, QDir::Files);
    return found.size() == 1 ? found.first() : QString();
}

int SignCommand::run(const CommandContext &context)
{
    // first() needs an argument to be there; accepts() lets through exactly one.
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
    FirmwareSet::Signing signing;
    const QString limits_problem = read_limits(context, signing);
    if (!limits_problem.isEmpty()) {
        context.results.print_usage_error(limits_problem + QStringLiteral("; nothing was signed"));
        return ExitStatus::kBadUsage;
    }
    const FirmwareSet set(folder);
    // The default comes from set.folder() and not from the argument as typed, because
    // QFileInfo::fileName() is empty for a path that ends in a slash, such as internal_upg/K7Q2A/.
    signing.model = context.model.isEmpty() ? QFileInfo(set.folder()).fileName() : context.model;
    signing.config = config;
    return sign(context, set, key, signing);
}

int SignCommand::sign(const CommandContext &context, const FirmwareSet &set, const SigningKey &key,
                      const FirmwareSet::Signing &signing) const
{
    // Asked before set.sign(), so a folder with such an entry is turned down before a manifest is
    // written.
    const QString irregular = set.first_irregular_entry();
    if (!irregular.isEmpty()) {
        context.results.print_failure(name(), QStringLiteral("firmware"), QStringLiteral("irregular"),
                                      QStringLiteral("%1 in %2; nothing was signed")
                                          .arg(set.irregular_text(irregular), set.folder()));
        return ExitStatus::kFailed;
    }
    QString problem;
    if (!set.sign(key, signing, problem)) {
        context.results.print_failure(name(), QStringLiteral("firmware"), QStringLiteral("write"), problem);
        return ExitStatus::kFailed;
    }
    ResultRecord record;
    // The security version is passed as a double, which holds whole numbers exactly up to 2^53. A
    // set without a last day gets a null under "expires", so the field is handed over either way.
    record.add(QStringLiteral("folder"), set.folder())
        .add(QStringLiteral("model"), signing.model)
        .add(QStringLiteral("config"), signing.config)
        .add(QStringLiteral("fingerprint"), key.fingerprint())
        .add(QStringLiteral("short_fingerprint"), SigningKey::short_fingerprint(key.fingerprint()))
        .add(QStringLiteral("security_version"), double(signing.security_version))
        .add(QStringLiteral("expires"), signing.expires.isValid() ? QJsonValue(signing.expires.toString(Qt::ISODate))
                                                                  : QJsonValue());
    context.results.print(record);
    return ExitStatus::kSuccess;
}
