#ifndef UNITMISMATCH_H
#define UNITMISMATCH_H

#include "package/packageversions.h"
#include "process/devicerecords.h"
#include "process/unitchecks.h"

#include <QString>

// Which unit (or radio module) made a success check fail, the version it
// reported after the upgrade and the one packed for it, so that an operator
// can be told more than the check's number.
struct UnitMismatch
{
    enum Unit { kNone, kTx1, kTx2, kRx, kTx1Module, kTx2Module, kRxModule };

    Unit unit = kNone;
    // "V" and the four components as the box reports them; empty when it reports none.
    QString reported;
    // "V" and the packed version's digits.
    QString packed;

    bool is_known() const { return unit != kNone; }
    // "TX1", "TX2", "RX", "TX1 RTX", "TX2 RTX", "RX RTX": the names the panel's captions use.
    static QString unit_name(Unit unit);

    static UnitMismatch of(UnitChecks::CheckResult result, const SnCodeInfo &record, const PackageVersions &packed);
};

#endif
