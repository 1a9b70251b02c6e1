#ifndef UNITVERIFICATION_H
#define UNITVERIFICATION_H

#include "package/packageversions.h"
#include "process/communication.h"
#include "process/devicerecords.h"
#include "process/unitchecks.h"
#include "process/upgradecommand.h"

#include <QByteArray>
#include <QMap>
#include <QString>

class RunContext;

// What the box reported about its units before packing: their codes, the
// command template that fits them, the record itself and its versions under
// the names the packing command looks them up by.
struct BoxUnits
{
    UpgradeCommand::UnitCodes codes;
    QString firm_type = UnitChecks::kFirmTypeOld;
    SnCodeInfo record {};
    bool reported = false;
    QMap<QString, QString> versions;
};

// The engine's questions about the box's units: the serial-number code
// record before packing, the package the box already holds, and whether the
// units came back from the upgrade with the packed versions.
class UnitVerification
{
public:
    explicit UnitVerification(RunContext &run) : run(run) {}

    bool get_and_check_sn_code();
    bool is_need_to_send_package(const PackageVersions &built);
    UnitChecks::CheckResult check_upg_succeed_by_sn(const PackageVersions &packed);

    const BoxUnits &units() const { return box_units; }
    // The serial-number code reply the success check read last: the unit
    // versions the box reported after its upgrade (empty until it read one).
    QByteArray reported_sn_reply() const { return checked_sn_reply; }

private:
    // Reads the record's codes and versions, and the template they call for.
    void take_record(const SnCodeInfo &record);
    void log_unit_versions() const;
    // The record after the upgrade, asked again while the port stays open.
    LinkReply ask_record_after_upgrade();

    RunContext &run;
    BoxUnits box_units;
    QByteArray checked_sn_reply;
};

// Whether a box of this version text can answer the serial-number code query.
bool is_sn_query_supported(const QString &box_version_text);

#endif
