/*
 * Turns the number of a failed success check into the unit or radio module behind it, with the
 * reported and the packed version as dotted text. UnitMismatch::of first settles the unit, from
 * the result alone or, when all three units matched, by comparing the modules again; then it reads
 * that unit's fields. The record and packed versions must be the ones the check ran on, because
 * the result carries neither.
 */
#include "process/unitmismatch.h"

#include "process/unitversions.h"

#include <QStringList>

namespace {

QString reported_text(const quint8 *bytes)
{
    bool any = false;
    QStringList parts;
    for (int i = 0; i < UnitVersions::kVersionBytes; ++i) {
        any = any || bytes[i] != 0;
        parts << QString::number(qint8(bytes[i]));
    }
    return any ? QLatin1Char('V') + parts.join(QLatin1Char('.')) : QString();
}

QString packed_text(int number)
{
    // Zero and negative numbers leave here, so no minus sign is split off as a digit below.
    if (number <= 0)
        return QString();
    QStringList digits;
    for (const QChar digit : QString::number(number))
        digits << digit;
    return QLatin1Char('V') + digits.join(QLatin1Char('.'));
}

UnitMismatch::Unit unit_of(UnitChecks::CheckResult result)
{
    switch (result) {
    case UnitChecks::kTx1Differs:
    case UnitChecks::kTx1Silent:
        return UnitMismatch::kTx1;
    case UnitChecks::kTx2Differs:
    case UnitChecks::kTx2Silent:
        return UnitMismatch::kTx2;
    case UnitChecks::kRxDiffers:
    case UnitChecks::kRxSilent:
        return UnitMismatch::kRx;
    case UnitChecks::kOneUnitTx1ModuleDiffers:
    case UnitChecks::kTwoUnitsTx1ModuleMissing:
        return UnitMismatch::kTx1Module;
    case UnitChecks::kOneUnitTx2ModuleDiffers:
    case UnitChecks::kTwoUnitsTx2ModuleMissing:
        return UnitMismatch::kTx2Module;
    case UnitChecks::kOneUnitRxModuleDiffers:
    case UnitChecks::kOneUnitRxModuleMissing:
    case UnitChecks::kTwoUnitsRxModuleMissing:
        return UnitMismatch::kRxModule;
    // kThreeUnitsModuleDiffers also ends here, as it names no module; of() therefore sends it to
    // differing_module instead.
    default:
        return UnitMismatch::kNone;
    }
}

// With all three units matched, the first module that does not report the packed version.
UnitMismatch::Unit differing_module(const SnCodeInfo &record, int packed_rtx)
{
    // The comparison is between texts: module bytes 1, 2, 6, 5 join to "1265" and equal a packed
    // 1265.
    const QString packed = QString::number(packed_rtx);
    if (UnitVersions::decimal_text(record.tx1rtx) != packed)
        return UnitMismatch::kTx1Module;
    if (UnitVersions::decimal_text(record.tx2rtx) != packed)
        return UnitMismatch::kTx2Module;
    // The receiver is not compared: the result says some module differs, and both transmitters
    // have just matched.
    return UnitMismatch::kRxModule;
}

}

QString UnitMismatch::unit_name(Unit unit)
{
    switch (unit) {
    case kTx1: return QStringLiteral("TX1");
    case kTx2: return QStringLiteral("TX2");
    case kRx: return QStringLiteral("RX");
    case kTx1Module: return QStringLiteral("TX1 RTX");
    case kTx2Module: return QStringLiteral("TX2 RTX");
    case kRxModule: return QStringLiteral("RX RTX");
    case kNone: break;
    }
    return QString();
}

UnitMismatch UnitMismatch::of(UnitChecks::CheckResult result, const SnCodeInfo &record, const PackageVersions &packed)
{
    UnitMismatch mismatch;
    mismatch.unit = result == UnitChecks::kThreeUnitsModuleDiffers ? differing_module(record, packed.rtx)
                                                                    : unit_of(result);
    switch (mismatch.unit) {
    case kTx1: mismatch.reported = reported_text(record.tx1_ver); mismatch.packed = packed_text(packed.tx1); break;
    case kTx2: mismatch.reported = reported_text(record.tx2_ver); mismatch.packed = packed_text(packed.tx2); break;
    case kRx: mismatch.reported = reported_text(record.rx_ver); mismatch.packed = packed_text(packed.rx); break;
    case kTx1Module: mismatch.reported = reported_text(record.tx1rtx); mismatch.packed = packed_text(packed.rtx); break;
    case kTx2Module: mismatch.reported = reported_text(record.tx2rtx); mismatch.packed = packed_text(packed.rtx); break;
    case kRxModule: mismatch.reported = reported_text(record.rxrtx); mismatch.packed = packed_text(packed.rtx); break;
    case kNone: break;
    }
    return mismatch;
}
