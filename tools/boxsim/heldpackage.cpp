/*
 * Reads a received upgrade package, keeps its item list and works out from it which version
 * belongs to which unit. credited() finds an item by a part of its name, find() by the whole name;
 * stored_package_reply() and applied_to() turn those lookups into reply bytes and an updated
 * record. Until take() has succeeded once, the reply is all zeros and the record comes back
 * unchanged.
 */
#include "heldpackage.h"

#include <QStringList>

namespace {

// The builder records unit versions by these names, first match wins.
const char *const kReportedUnits[] = {"txapp", "tx2app", "rxapp", "boxapp", "rxrtx"};
constexpr int kVersionDigits = UpgradePackageFormat::kVersionDigits;

void put_version(quint8 (&field)[kVersionDigits], const PackageVersion &version, bool skewed)
{
    std::copy(version.begin(), version.end(), field);
    // The last digit wraps without a carry: 9 becomes 0 and the digits before it stay.
    if (skewed)
        field[kVersionDigits - 1] = quint8((field[kVersionDigits - 1] + 1) % 10);
}

}

bool HeldPackage::take(const QByteArray &file)
{
    UpgradePackageReader reader;
    if (!reader.read_bytes(file)) {
        QStringList faults;
        for (const PackageFault &fault : reader.faults())
            faults << fault.text();
        last_error = faults.join(QStringLiteral("; "));
        return false;
    }
    held = true;
    last_error.clear();
    items = reader.items();
    return true;
}

bool HeldPackage::credited(const char *unit, PackageVersion *version) const
{
    // As the builder records them: each item counts for the first unit name
    // it holds, and a later item overwrites an earlier one.
    bool found = false;
    for (const PackageItemInfo &item : items) {
        for (const char *candidate : kReportedUnits) {
            if (item.name.contains(QLatin1String(candidate))) {
                if (qstrcmp(candidate, unit) == 0) {
                    *version = item.version;
                    found = true;
                }
                // Stops at the first name that fits, even when it is not the unit asked for: an
                // item called rxapp_rxrtx counts for rxapp and never for rxrtx.
                break;
            }
        }
    }
    return found;
}

bool HeldPackage::find(const QStringList &names, PackageVersion *version) const
{
    // The order of names is the priority: an earlier name wins even if its item stands later in
    // the package. Among items of the same name the first one counts, unlike in credited().
    for (const QString &name : names) {
        for (const PackageItemInfo &item : items) {
            if (item.name == name) {
                *version = item.version;
                return true;
            }
        }
    }
    return false;
}

QByteArray HeldPackage::stored_package_reply() const
{
    QByteArray reply;
    reply.append(char(held ? items.size() : 0));
    for (const char *unit : kReportedUnits) {
        PackageVersion version{};
        // A unit without an item leaves version at its zeros, so the later units keep their places
        // in the reply.
        credited(unit, &version);
        for (quint8 digit : version)
            reply.append(char(digit));
    }
    return reply;
}

SnCodeInfo HeldPackage::applied_to(const SnCodeInfo &record, bool skewed) const
{
    SnCodeInfo upgraded = record;
    if (!held)
        return upgraded;
    // Shared by all the lookups below. Each put_version() depends on a lookup that succeeded, so a
    // version left from an earlier unit is not written to the next.
    PackageVersion version{};
    if (record.tx1_flag && credited("txapp", &version))
        put_version(upgraded.tx1_ver, version, skewed);
    if (record.tx2_flag && credited("tx2app", &version))
        put_version(upgraded.tx2_ver, version, skewed);
    if (record.rx_flag && credited("rxapp", &version))
        put_version(upgraded.rx_ver, version, skewed);
    if (credited("boxapp", &version))
        put_version(upgraded.box_ver, version, skewed);
    if (!record.rtx_support)
        return upgraded;

    const QStringList rx_module{QStringLiteral("rxrtx"), QStringLiteral("rtxrx")};
    const QStringList tx1_module{QStringLiteral("tx1rtx"), QStringLiteral("txrtx"), QStringLiteral("rtxtx")};
    const QStringList tx2_module{QStringLiteral("tx2rtx"), QStringLiteral("rtxtx2")};
    if (record.rx_flag && (credited("rxrtx", &version) || find(rx_module, &version)))
        put_version(upgraded.rxrtx, version, skewed);
    if (record.tx1_flag && find(tx1_module + tx2_module + rx_module, &version))
        put_version(upgraded.tx1rtx, version, skewed);
    // With txrtx and rxrtx in the package, TX2 finds no image of its own and takes txrtx, because
    // the TX1 names come before the receiver's.
    if (record.tx2_flag && find(tx2_module + tx1_module + rx_module, &version))
        put_version(upgraded.tx2rtx, version, skewed);
    return upgraded;
}
