/*
 * Makes a signing key pair and stores it as two files, keeping either both or none. The run first
 * refuses names already in use, then generates the key in memory, makes the missing folders,
 * writes the private key and last the public one. Each step that fails ends the run with its own
 * message, and a public key that cannot be written takes the private file with it.
 */
#include "keygencommand.h"

#include "exitstatus.h"
#include "firmware/signingkey.h"
#include "resultprinter.h"
#include "process/resultrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A symbolic link whose target is missing does not count as existing, so links are asked about
// separately; without that a dangling link would pass as a free name.
bool is_taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The key's folder and any folder above it that is missing, each made for
// its owner alone (0700): a folder made to hold a private key is nobody
// else's to look into.
bool make_key_folder(const QString &key_path, QString &problem)
{
    // Walks up from the key's folder to the first one that exists, putting each missing folder in
    // front, so parents come before children. With only /a there, /a/b/c/key gives /a/b and then
    // /a/b/c.
    QStringList missing;
    for (QFileInfo folder(QFileInfo(key_path).absolutePath()); !folder.exists() && !folder.isRoot();
         folder.setFile(folder.absolutePath()))
        missing.prepend(folder.absoluteFilePath());
    for (const QString &folder : missing) {
        // mkdir makes a single level and fails when its parent is missing, hence the order of the
        // list. The permissions are set for each folder made here; folders that already existed
        // keep theirs.
        if (!QDir().mkdir(folder)
            || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            problem = QStringLiteral("the folder %1 cannot be made").arg(folder);
            return false;
        }
    }
    return true;
}

}

QString KeygenCommand::description() const
{
    return QStringLiteral(
        "Makes a new Ed25519 signing key for firmware sets: KEYFILE holds the\n"
        "private key (PEM, readable and writable by its owner only) and\n"
        "KEYFILE.pub the public key. Keep KEYFILE with the maker, never on a\n"
        "station, in a package or in a repository; copy KEYFILE.pub into keys/\n"
        "of each station's installation folder or ~/.config/k7q2-upgrader/keys/.\n"
        "A missing folder of KEYFILE is made, for its owner alone (0700).\n"
        "Refuses to overwrite either file. Prints the key's fingerprint, the\n"
        "SHA-256 of its public key, which `verify` and `inspect` show short.");
}

int KeygenCommand::run(const CommandContext &context)
{
    const QString key_path = context.arguments.first();
    const QString public_path = key_path + QStringLiteral(".pub");
    // Both names are checked before anything is generated or written, so a leftover public file
    // alone is enough to refuse the run.
    for (const QString &path : {key_path, public_path}) {
        if (is_taken(path)) {
            context.results.print_usage_error(QStringLiteral("%1 exists; a key is never overwritten").arg(path));
            return ExitStatus::kBadUsage;
        }
    }
    const SigningKey key = SigningKey::generate();
    QString problem;
    if (!key.is_valid()) {
        context.results.print_failure(name(), QStringLiteral("key"), QStringLiteral("generate"),
                                      QStringLiteral("libcrypto could not make an Ed25519 key"));
        return ExitStatus::kFailed;
    }
    // The folder comes first, and when it fails the key is not written; problem then holds the
    // text of whichever of the two failed.
    if (!make_key_folder(key_path, problem) || !write_private(key_path, key.private_pem(), problem)) {
        context.results.print_failure(name(), QStringLiteral("key"), QStringLiteral("write"), problem);
        return ExitStatus::kFailed;
    }
    QSaveFile public_file(public_path);
    const QByteArray public_pem = key.public_pem();
    // QSaveFile writes to a temporary file and gives it the real name only in commit, so a failed
    // write leaves no partial public key.
    if (!public_file.open(QIODevice::WriteOnly) || public_file.write(public_pem) != public_pem.size()
        || !public_file.commit()) {
        // The private key is already on disk here. Leaving it would make the next run with the
        // same name stop at the check for existing files.
        QFile::remove(key_path);
        context.results.print_failure(name(), QStringLiteral("key"), QStringLiteral("write"),
                                      QStringLiteral("%1 cannot be written: %2; no key was kept")
                                          .arg(public_path, public_file.errorString()));
        return ExitStatus::kFailed;
    }
    ResultRecord record;
    record.add(QStringLiteral("key"), QFileInfo(key_path).absoluteFilePath())
        .add(QStringLiteral("public_key"), QFileInfo(public_path).absoluteFilePath())
        .add(QStringLiteral("fingerprint"), key.fingerprint())
        .add(QStringLiteral("short_fingerprint"), SigningKey::short_fingerprint(key.fingerprint()));
    context.results.print(record);
    return ExitStatus::kSuccess;
}

// Made new (never over another file), closed to everyone but its owner
// before the key goes in, and removed again when it cannot be written whole.
bool KeygenCommand::write_private(const QString &path, const QByteArray &pem, QString &problem)
{
    QFile file(path);
    // NewOnly makes opening fail when the file exists, which also covers one that appeared after
    // the check in run.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        problem = QStringLiteral("%1 cannot be made: %2").arg(path, file.errorString());
        return false;
    }
    // The order matters: access is narrowed while the file is still empty. An empty PEM counts as
    // a failure, and flush brings out write errors that buffering would otherwise hold back until
    // close.
    const bool written = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && !pem.isEmpty()
                         && file.write(pem) == pem.size() && file.flush();
    if (written) {
        file.close();
        return true;
    }
    // The error text is taken before close and remove, since both can reset it.
    problem = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
    file.close();
    file.remove();
    return false;
}
