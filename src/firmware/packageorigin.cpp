/*
 * Finds the set a package came from by content, not by file names. Each folder's set is verified
 * in full, then the SHA-256 of every package item is looked up among the hashes in its manifest.
 * The first set that has them all gives the origin; otherwise the origin stays empty.
 */
#include "firmware/packageorigin.h"

#include "firmware/firmwaremanifest.h"
#include "firmware/firmwareset.h"
#include "firmware/truststore.h"
#include "package/upgradepackagereader.h"

#include <QCryptographicHash>
#include <QSet>

namespace {

const QString kLogoItem = QStringLiteral("logo");

bool items_are_listed(const UpgradePackageReader &package, const FirmwareManifest &manifest)
{
    QSet<QString> listed;
    for (const FirmwareManifest::File &file : manifest.files)
        listed.insert(file.sha256);
    for (int i = 0; i < package.items().size(); ++i) {
        QByteArray data = package.item_data(i);
        // The version block at the front of a logo item is cut off before hashing, as the hash is
        // compared with that of the file in the set.
        if (package.items().at(i).name == kLogoItem)
            data.remove(0, UpgradePackageFormat::kLogoVersionBlockSize);
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
        if (!listed.contains(hash))
            return false;
    }
    // A package without items passes the loop unchecked, so it is turned down here.
    return !package.items().isEmpty();
}

}

PackageOrigin PackageOrigin::find(const UpgradePackageReader &package, const QStringList &set_folders,
                                  const TrustStore &trust)
{
    if (!package.is_valid())
        return PackageOrigin();
    for (const QString &folder : set_folders) {
        const FirmwareSet set(folder);
        FirmwareManifest manifest;
        if (folder.isEmpty() || !set.has_manifest() || set.verify(trust, &manifest).code != SetVerdict::kSigned)
            continue;
        if (items_are_listed(package, manifest))
            return PackageOrigin {manifest.signer, manifest.model, set.folder()};
    }
    return PackageOrigin();
}
