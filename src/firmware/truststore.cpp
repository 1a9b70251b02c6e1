/*
 * Collects public keys into a map by fingerprint and revoked fingerprints into a separate set,
 * which meet only when a key is looked up. A key found in a folder passes the folder's check, then
 * its own place check, then the file checks that a key named directly also goes through. Whatever
 * fails on that path becomes a line in the list of problems, and loading goes on with the next
 * file. Nothing is taken out of either collection, so keys and revocations may be added in any
 * order.
 */
#include "firmware/truststore.h"

#include "utilities/folderaccess.h"
#include "utilities/installationfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr qint64 kLargestKeyFileBytes = 64 * 1024;

}

TrustStore TrustStore::standard(const QStringList &extra_files)
{
    TrustStore store;
    QStringList folders {installation_keys_folder(), personal_keys_folder()};
    // Without a system folder the path would come out as "/keys", a folder at the root of the
    // disk.
    if (!InstallationFolder::system_folder().isEmpty())
        folders.insert(1, system_keys_folder());
    for (const QString &folder : folders) {
        store.add_folder(folder);
        // add_folder() does not descend into subfolders, so a "*.pub" file in here is read as a
        // revocation and not as a key.
        store.add_revoked_folder(folder + QLatin1Char('/') + QLatin1String(kRevokedFolder));
    }
    for (const QString &file : extra_files)
        store.add_file(file);
    return store;
}

QString TrustStore::installation_keys_folder()
{
    return InstallationFolder::file_path(QLatin1String(kKeysFolder));
}

QString TrustStore::system_keys_folder()
{
    return InstallationFolder::system_folder() + QLatin1Char('/') + QLatin1String(kKeysFolder);
}

QString TrustStore::personal_keys_folder()
{
    return InstallationFolder::config_home() + QStringLiteral("/k7q2-upgrader/") + QLatin1String(kKeysFolder);
}

void TrustStore::add_folder(const QString &folder)
{
    const QFileInfo place(folder);
    if (!place.isDir())
        return;
    // System and Hidden also list pipes, devices and dangling links, so that they are reported as
    // refused instead of passed over.
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.pub")}, QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    if (FolderAccess::may_be_written_by_everyone(folder)) {
        for (const QFileInfo &file : files)
            refuse(file.filePath(), QStringLiteral("its folder %1 may be written by every user").arg(folder));
        return;
    }
    for (const QFileInfo &file : files) {
        const QString problem = place_problem(file.filePath(), folder);
        if (problem.isEmpty())
            add_file(file.filePath());
        else
            refuse(file.filePath(), problem);
    }
}

QString TrustStore::place_problem(const QString &path, const QString &folder)
{
    const QFileInfo file(path);
    // A link to another file directly in the same folder passes: both sides are compared with
    // links resolved.
    if (file.isSymLink() && QFileInfo(file.canonicalFilePath()).absolutePath() != QFileInfo(folder).canonicalFilePath())
        return QStringLiteral("it is a link that leads out of its folder");
    return QString();
}

bool TrustStore::refuse(const QString &path, const QString &why)
{
    unreadable << QStringLiteral("%1: %2; not trusted").arg(path, why);
    return false;
}

bool TrustStore::add_file(const QString &path)
{
    const QFileInfo place(path);
    // Tested before opening, since opening a pipe could block.
    if (!place.isFile())
        return refuse(path, QStringLiteral("it is not a regular file"));
    if (FolderAccess::may_be_written_by_everyone(path))
        return refuse(path, QStringLiteral("it may be written by every user"));
    QFile file(path);
    SigningKey key;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kLargestKeyFileBytes)
        key = SigningKey::from_public_pem(file.readAll());
    if (!key.is_valid())
        return refuse(path, QStringLiteral("not an Ed25519 public key in PEM"));
    const QString fingerprint = key.fingerprint();
    // The same key met twice replaces its entry and counts once in size().
    keys[fingerprint] = std::move(key);
    return true;
}

void TrustStore::add_revoked_folder(const QString &folder)
{
    static const QRegularExpression kFingerprint(QStringLiteral("^[0-9a-f]{64}$"));
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        // Only the last suffix is dropped, so a fingerprint followed by ".pub" still matches.
        QStringList words {file.completeBaseName().toLower()};
        QFile listed(file.filePath());
        if (file.isSymLink() || file.size() > kLargestKeyFileBytes || !listed.open(QIODevice::ReadOnly))
            continue;
        // The revoked key itself counts as well as its fingerprint.
        const QByteArray bytes = listed.readAll();
        words << SigningKey::from_public_pem(bytes).fingerprint();
        words += QString::fromUtf8(bytes).toLower().split(QLatin1Char('\n'));
        for (const QString &word : words) {
            if (kFingerprint.match(word.trimmed()).hasMatch())
                revoked.insert(word.trimmed());
        }
    }
}

const SigningKey *TrustStore::find(const QString &fingerprint) const
{
    // Asked first, because a revoked key stays in the map.
    if (revoked.contains(fingerprint))
        return nullptr;
    const auto found = keys.find(fingerprint);
    return found == keys.end() ? nullptr : &found->second;
}
