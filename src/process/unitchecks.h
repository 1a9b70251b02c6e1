#ifndef UNITCHECKS_H
#define UNITCHECKS_H

#include "package/packageversions.h"
#include "process/devicerecords.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The decisions the engine takes from what a box reports about its units:
// which command template packs the firmware, whether the box already holds
// the package just built, and whether the units came back from an upgrade
// with the packed versions. They read records and version numbers only; the
// engine fetches both from the box and the configuration.
namespace UnitChecks {

// Answers of the success check. The operator reads the number after the
// failure text, so every value stays as it is; 9 and 11 are never given.
enum CheckResult {
    kConfirmed = 0,
    kNoRecord = 1,  // no serial-number code record came
    kTx1Differs = 2,
    kTx1Silent = 3,  // the unit reports no version while its flag says it is there
    kTx2Differs = 4,
    kTx2Silent = 5,
    kRxDiffers = 6,
    kRxSilent = 7,
    // One unit matched.
    kOneUnitTx1ModuleDiffers = 8,
    kOneUnitTx2ModuleDiffers = 10,
    kOneUnitRxModuleDiffers = 12,
    kOneUnitRxModuleMissing = 13,  // TX2 is absent and the receiver's flag is set
    // Two units matched: the named module reports no version and another differs.
    kTwoUnitsTx1ModuleMissing = 14,
    kTwoUnitsTx2ModuleMissing = 15,
    kTwoUnitsRxModuleMissing = 16,
    // Three units matched and a module differs.
    kThreeUnitsModuleDiffers = 17,
    // No unit reported a version that could be compared with the package.
    kNothingCompared = 18,
};

// The firm types name the command templates of the upgrade configuration.
inline const QString kFirmTypeOld = QStringLiteral("OLD");
inline const QString kFirmTypeNew = QStringLiteral("NEW");
inline const QString kFirmTypeNewRtx = QStringLiteral("NEW_RTX");

struct FirmTypeChoice
{
    QString firm_type;
    // TX1's module version, when the receiver left the choice to the transmitters.
    std::optional<int> tx1_module;
};

// The radio modules are upgraded when the box supports them and some unit
// reports a module version other than the wanted one, or a unit version
// without any module version. A first stage of a special upgrade never
// touches them.
FirmTypeChoice firm_type(const SnCodeInfo &record, int wanted_module_version, bool special_first_stage);

// The package the stored package reply describes; bytes the reply does not
// carry read as 0.
PackageVersions stored_package(const QByteArray &reply);
// A package goes to the box unless the box holds one with the same item count
// and versions.
bool need_to_send_package(const PackageVersions &built, const PackageVersions &stored);

enum class UnitState { kMatched, kDiffers, kSilent, kAbsent };

// A unit and the package both have a version: they match or differ, the
// serial-number code place left out. Otherwise the unit is silent when its
// flag says it is there, and absent when not.
UnitState unit_state(const quint8 *reported_version, quint8 flag, int packed_version);

struct SuccessCheck
{
    CheckResult result = kConfirmed;
    int matched_units = 0;
    bool tx2_absent = false;
};

// The rule that sets TX2 apart: with one unit matched and no receiver module
// version, the receiver's module is missing only when TX2 is absent and the
// receiver's flag is set.
bool rx_module_missing(const SnCodeInfo &record, const SuccessCheck &units);

// Each present unit must report the packed version; a unit whose flag says it
// is there must report some version. Stops at the first unit that fails and
// counts the units that matched.
SuccessCheck check_units(const SnCodeInfo &record, const PackageVersions &packed);
// The module versions against the packed one, by how many units matched.
CheckResult check_radio_modules(const SnCodeInfo &record, int packed_rtx, const SuccessCheck &units);
// The whole check of a record read after an upgrade: a record in which no
// unit could be compared confirms nothing, and a package without a module
// version leaves the modules unchecked.
SuccessCheck check_record(const SnCodeInfo &record, const PackageVersions &packed);

}

#endif
