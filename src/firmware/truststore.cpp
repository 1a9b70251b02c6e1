#include "firmware/truststore.h"

#include "utilities/installationfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kLargestKeyFileBytes = 64 * 1024;

}

TrustStore TrustStore::standard(const QStringList &extra_files)
{
    TrustStore store;
    store.add_folder(installation_keys_folder());
    store.add_folder(personal_keys_folder());
    for (const QString &file : extra_files)
        store.add_file(file);
    return store;
}

QString TrustStore::installation_keys_folder()
{
    return InstallationFolder::file_path(QLatin1String(kKeysFolder));
}

QString TrustStore::personal_keys_folder()
{
    return InstallationFolder::config_home() + QStringLiteral("/k7q2-upgrader/") + QLatin1String(kKeysFolder);
}

void TrustStore::add_folder(const QString &folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.pub")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files)
        add_file(file.filePath());
}

bool TrustStore::add_file(const QString &path)
{
    QFile file(path);
    SigningKey key;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kLargestKeyFileBytes)
        key = SigningKey::from_public_pem(file.readAll());
    if (!key.is_valid()) {
        unreadable << path;
        return false;
    }
    const QString fingerprint = key.fingerprint();
    keys[fingerprint] = std::move(key);
    return true;
}

const SigningKey *TrustStore::find(const QString &fingerprint) const
{
    const auto found = keys.find(fingerprint);
    return found == keys.end() ? nullptr : &found->second;
}
