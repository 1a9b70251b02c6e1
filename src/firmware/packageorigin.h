#ifndef PACKAGEORIGIN_H
#define PACKAGEORIGIN_H

#include <QString>
#include <QStringList>

class TrustStore;
class UpgradePackageReader;

// The signed firmware set a package was built from, as far as it can be
// checked: a set is named only when it is present, verifies with a trusted
// key, and every item of the package is a file its manifest lists (the
// item's data hashed again, the logo's version block aside). A note beside
// the package only says where to look; it is never believed.
struct PackageOrigin
{
    QString fingerprint;   // empty: the origin is unknown
    QString model;
    QString folder;

    bool is_known() const { return !fingerprint.isEmpty(); }

    // The first of the folders whose set the package matches.
    static PackageOrigin find(const UpgradePackageReader &package, const QStringList &set_folders,
                              const TrustStore &trust);
};

#endif
