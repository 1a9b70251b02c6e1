#ifndef HELDPACKAGE_H
#define HELDPACKAGE_H

#include "package/upgradepackagereader.h"
#include "process/devicerecords.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The upgrade package the box keeps after a transfer: checked as a package
// (header, every item's length and XOR), then reported on request (0xF0) and,
// once the box has upgraded its units, the source of their new versions.
class HeldPackage
{
public:
    // Keeps the package when it is sound; otherwise keeps the one held
    // before and reports why in error().
    bool take(const QByteArray &file);
    bool is_held() const { return held; }
    QString error() const { return last_error; }

    // Item count, then the versions of TX1, TX2, RX, box and RX radio module.
    QByteArray stored_package_reply() const;

    // The record after the units have taken the package: each present unit
    // (flag set; the box always) gets its application's version, and with
    // radio modules supported each present unit's module gets the version of
    // its module image (a transmitter without an image of its own takes the
    // other transmitter's, or else the receiver's). `skewed` makes every
    // version taken one off in its last digit, as a unit that failed to
    // switch to its new firmware would report.
    SnCodeInfo applied_to(const SnCodeInfo &record, bool skewed) const;

private:
    bool credited(const char *unit, PackageVersion *version) const;
    bool find(const QStringList &names, PackageVersion *version) const;

    bool held = false;
    QString last_error;
    QVector<PackageItemInfo> items;
};

#endif
