/*
 * Decides from a box's unit record which firmware type to pack, whether the package must be sent,
 * and whether the units ended up with the packed versions. stored_package() and
 * need_to_send_package() compare what the box holds with what was built. check_record() runs the
 * final check in two steps: check_units() compares the unit versions, and only when it confirms at
 * least one match does check_radio_modules() look at the modules.
 */
#include "unitchecks.h"

#include "protocol.h"
#include "unitversions.h"

namespace UnitChecks {

namespace {

int hex_number(const quint8 *bytes)
{
    return UnitVersions::to_number(UnitVersions::hex_text(bytes));
}

int decimal_number(const quint8 *bytes)
{
    return UnitVersions::to_number(UnitVersions::decimal_text(bytes));
}

// A module version decides for its unit when there is one; a unit version
// without one asks for the modules too.
bool wants_modules(const quint8 *module_version, const quint8 *unit_version, int wanted)
{
    // With 5 wanted, a module version of 5 asks for nothing and one of 4 asks for the modules. A
    // module version of 0 asks for them only if the unit itself reports a version, so a unit
    // reporting neither has no say.
    const int module = hex_number(module_version);
    return module != 0 ? module != wanted : hex_number(unit_version) != 0;
}

}

FirmTypeChoice firm_type(const SnCodeInfo &record, int wanted_module_version, bool special_first_stage)
{
    FirmTypeChoice choice;
    // The type with modules is the starting value, and the early returns further down keep it; the
    // other type is set only for a first stage, for a record without support, or when no unit
    // wants modules.
    choice.firm_type = kFirmTypeNewRtx;
    if (special_first_stage || record.rtx_support == 0) {
        choice.firm_type = kFirmTypeNew;
        return choice;
    }
    if (wants_modules(record.rxrtx, record.rx_ver, wanted_module_version))
        return choice;
    // Filled in only once rx has not already decided the choice, so an earlier return leaves this
    // field at its initial value.
    choice.tx1_module = hex_number(record.tx1rtx);
    if (wants_modules(record.tx1rtx, record.tx1_ver, wanted_module_version)
        || wants_modules(record.tx2rtx, record.tx2_ver, wanted_module_version))
        return choice;
    choice.firm_type = kFirmTypeNew;
    return choice;
}

PackageVersions stored_package(const QByteArray &reply)
{
    // A reply may be shorter or longer than expected. Copying it over a zero-filled buffer of
    // fixed size keeps the offsets below inside the buffer, and bytes the box did not send read as
    // zero.
    QByteArray stored(Protocol::kStoredPackageReplyBytes, '\0');
    const QByteArray carried = reply.left(Protocol::kStoredPackageReplyBytes);
    stored.replace(0, carried.size(), carried);
    const auto *bytes = reinterpret_cast<const quint8 *>(stored.constData());
    PackageVersions package;
    package.item_count = qint8(bytes[Protocol::kStoredItemCount]);
    package.tx1 = decimal_number(bytes + Protocol::kStoredTx1Version);
    package.tx2 = decimal_number(bytes + Protocol::kStoredTx2Version);
    package.rx = decimal_number(bytes + Protocol::kStoredRxVersion);
    package.box = decimal_number(bytes + Protocol::kStoredBoxVersion);
    package.rtx = decimal_number(bytes + Protocol::kStoredRtxVersion);
    return package;
}

bool need_to_send_package(const PackageVersions &built, const PackageVersions &stored)
{
    // A plain inequality, so a built package older than the stored one is sent as well.
    return built.item_count != stored.item_count || built.tx1 != stored.tx1 || built.tx2 != stored.tx2
        || built.rx != stored.rx || built.box != stored.box || built.rtx != stored.rtx;
}

UnitState unit_state(const quint8 *reported_version, quint8 flag, int packed_version)
{
    const int reported = UnitVersions::number_without_sn(reported_version);
    const int packed = UnitVersions::to_number(UnitVersions::without_sn(QString::number(packed_version)));
    // Zero stands for no version, and a comparison needs one on both sides. A reported 0 with the
    // flag set is kSilent; a reported version with a packed 0 and no flag is kAbsent.
    if (reported != 0 && packed != 0)
        return reported == packed ? UnitState::kMatched : UnitState::kDiffers;
    return flag != 0 ? UnitState::kSilent : UnitState::kAbsent;
}

bool rx_module_missing(const SnCodeInfo &record, const SuccessCheck &units)
{
    return units.tx2_absent && record.rx_flag != 0;
}

SuccessCheck check_units(const SnCodeInfo &record, const PackageVersions &packed)
{
    struct Unit
    {
        const quint8 *version;
        int packed;
        quint8 flag;
        CheckResult differs;
        CheckResult silent;
        bool is_tx2;
    };
    // The order decides which problem is reported: the first unit that differs or is silent ends
    // the check, so a tx1 problem hides one of tx2 or rx, and matched_units then counts only the
    // units before it.
    const Unit units[] = {
        {record.tx1_ver, packed.tx1, record.tx1_flag, kTx1Differs, kTx1Silent, false},
        {record.tx2_ver, packed.tx2, record.tx2_flag, kTx2Differs, kTx2Silent, true},
        {record.rx_ver, packed.rx, record.rx_flag, kRxDiffers, kRxSilent, false},
    };
    SuccessCheck check;
    for (const Unit &unit : units) {
        switch (unit_state(unit.version, unit.flag, unit.packed)) {
        case UnitState::kMatched:
            ++check.matched_units;
            break;
        case UnitState::kDiffers:
            check.result = unit.differs;
            return check;
        case UnitState::kSilent:
            check.result = unit.silent;
            return check;
        case UnitState::kAbsent:
            // Remembered for rx_module_missing(), which therefore needs the result of this loop.
            check.tx2_absent = check.tx2_absent || unit.is_tx2;
            break;
        }
    }
    return check;
}

CheckResult check_radio_modules(const SnCodeInfo &record, int packed_rtx, const SuccessCheck &units)
{
    if (packed_rtx == 0)
        return kConfirmed;
    const int tx1 = decimal_number(record.tx1rtx);
    const int tx2 = decimal_number(record.tx2rtx);
    const int rx = decimal_number(record.rxrtx);
    // The number of matched units decides how strict the module check is. It must not be zero
    // here, since zero would fall into the default branch; check_record() handles that case first.
    switch (units.matched_units) {
    case 1:
        if (tx1 != 0 && tx1 != packed_rtx)
            return kOneUnitTx1ModuleDiffers;
        if (tx2 != 0 && tx2 != packed_rtx)
            return kOneUnitTx2ModuleDiffers;
        if (rx != 0)
            return rx != packed_rtx ? kOneUnitRxModuleDiffers : kConfirmed;
        // A flagged rx that had not matched would have ended check_units(), so a set rx_flag here
        // means rx is the one matched unit and its module gives no version.
        return rx_module_missing(record, units) ? kOneUnitRxModuleMissing : kConfirmed;
    case 2:
        // With two units a module version of 0 is accepted if the other two equal the packed one:
        // for a packed 7, the values 0, 7, 7 pass this test, while 0, 7, 0 do not.
        if (tx1 == 0 && !(tx2 == packed_rtx && rx == packed_rtx))
            return kTwoUnitsTx1ModuleMissing;
        if (tx2 == 0 && !(tx1 == packed_rtx && rx == packed_rtx))
            return kTwoUnitsTx2ModuleMissing;
        if (rx != 0)
            return kConfirmed;
        return tx1 == packed_rtx && tx2 == packed_rtx ? kConfirmed : kTwoUnitsRxModuleMissing;
    default:  // all three units
        return tx1 == packed_rtx && tx2 == packed_rtx && rx == packed_rtx ? kConfirmed : kThreeUnitsModuleDiffers;
    }
}

SuccessCheck check_record(const SnCodeInfo &record, const PackageVersions &packed)
{
    SuccessCheck check = check_units(record, packed);
    if (check.result != kConfirmed)
        return check;
    check.result = check.matched_units == 0 ? kNothingCompared : check_radio_modules(record, packed.rtx, check);
    return check;
}

}
