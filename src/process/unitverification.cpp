/*
 * Asks the box about its units at three points of an upgrade: what they report before packing,
 * whether the package just built is already stored there, and whether the units came back with the
 * packed versions. The answers from before packing stay in box_units, while the reply read after
 * the upgrade is kept apart in checked_sn_reply, so the two never overwrite each other. The
 * comparisons themselves are left to UnitChecks. Without a link no question is sent, and the
 * caller gets the answer that confirms nothing.
 */
#include "process/unitverification.h"

#include "utilities/logentry.h"
#include "process/communication.h"
#include "process/runcontext.h"
#include "process/protocol.h"
#include "process/unitversions.h"
#include "utilities/timeout.h"

namespace {

// The unit versions of a serial-number code record under the names the
// packing command looks them up by.
QMap<QString, QString> unit_version_map(const SnCodeInfo &record)
{
    const QString tx1 = UnitVersions::hex_text(record.tx1_ver);
    const QString tx2 = UnitVersions::hex_text(record.tx2_ver);
    const QString rx = UnitVersions::hex_text(record.rx_ver);
    QMap<QString, QString> versions;
    versions.insert(QStringLiteral("tx1_ver"), tx1);
    versions.insert(QStringLiteral("tx2_ver"), tx2);
    versions.insert(QStringLiteral("rx_ver"), rx);
    // The second character goes, so "1265" becomes "165"; two versions that differ only in the
    // place of the serial-number code then read the same.
    versions.insert(QStringLiteral("tx1_ver_no_sn"), UnitVersions::without_sn(tx1));
    versions.insert(QStringLiteral("tx2_ver_no_sn"), UnitVersions::without_sn(tx2));
    versions.insert(QStringLiteral("rx_ver_no_sn"), UnitVersions::without_sn(rx));
    versions.insert(QStringLiteral("rxrtx"), UnitVersions::hex_text(record.rxrtx));
    versions.insert(QStringLiteral("tx1rtx"), UnitVersions::hex_text(record.tx1rtx));
    versions.insert(QStringLiteral("tx2rtx"), UnitVersions::hex_text(record.tx2rtx));
    return versions;
}

}

bool UnitVerification::get_and_check_sn_code()
{
    // The earlier record is dropped before the link is looked at, so a query that fails cannot
    // leave old units marked as reported.
    box_units.record = SnCodeInfo {};
    box_units.reported = false;
    if (!run.has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return false;
    }
    const LinkReply reply = run.link()->ask_sn_code();
    const UartFrame &frame = reply.frame;
    LOG_ENTRY() << "sn get data : " << frame.payload.toHex() << "ver info size=" << frame.payload.size();
    if (!reply.ok()) {
        // A box that sends no record gets zero codes and the NEW template, not the OLD one
        // BoxUnits starts with.
        box_units.codes = UpgradeCommand::UnitCodes {};
        box_units.firm_type = UnitChecks::kFirmTypeNew;
        LOG_ENTRY() << "获取SN码失败";
        return false;
    }
    take_record(record_from_bytes<SnCodeInfo>(frame.payload));
    return true;
}

void UnitVerification::take_record(const SnCodeInfo &record)
{
    box_units.record = record;
    box_units.reported = true;
    // The cast makes each code signed before it widens to qint16: a byte of 0xFF is kept as -1,
    // not as 255.
    box_units.codes = UpgradeCommand::UnitCodes {qint8(record.tx1_code), qint8(record.tx2_code),
                                                 qint8(record.rx_code), qint8(record.box_code)};

    const QString want = run.upgrade_value(QStringLiteral("RTX_VER")).remove(QLatin1Char('.'));
    LOG_ENTRY() << "read from ini rtx ver =" << want;
    // Filled before log_unit_versions(), which reads the map and not the record's fields.
    box_units.versions = unit_version_map(record);
    log_unit_versions();

    const int wanted_module = UnitVersions::to_number(want);
    const bool first_stage = run.process_type() == ProcessType::kSpecialFirstStage;
    const UnitChecks::FirmTypeChoice choice = UnitChecks::firm_type(record, wanted_module, first_stage);
    if (choice.tx1_module)
        LOG_ENTRY() << "rtx tx1=" << *choice.tx1_module << " rtx wana burn=" << wanted_module << "upg_process_type = "
                    << code_of(run.process_type());
    box_units.firm_type = choice.firm_type;
}

void UnitVerification::log_unit_versions() const
{
    const QMap<QString, QString> &ver_map = box_units.versions;
    LOG_ENTRY() << "all version info read from box:" << Qt::endl << "rxrtx: " << ver_map.value("rxrtx")
                << " rx_ver: " << ver_map.value("rx_ver") << Qt::endl << "tx1rtx: " << ver_map.value("tx1rtx")
                << " tx1_ver: " << ver_map.value("tx1_ver") << Qt::endl << "tx2rtx: " << ver_map.value("tx2rtx")
                << " tx2_ver: " << ver_map.value("tx2_ver") << Qt::endl
                << "hole :" << record_to_bytes(box_units.record).toHex();
}

bool UnitVerification::is_need_to_send_package(const PackageVersions &built)
{
    if (!run.has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return true;
    }
    const LinkReply reply = run.ask_afresh(Protocol::kCmdStoredPackage, Protocol::kStoredPackageQueryTimeoutMsec);
    // A failed query is passed on as empty bytes, which read as a stored package of zeros, so
    // silence does not count as holding the built package.
    const PackageVersions stored = UnitChecks::stored_package(reply.ok() ? reply.frame.payload : QByteArray());
    const UartFrame &frame = reply.frame;
    LOG_ENTRY() << "cmd =" << frame.cmd << "paload =" << frame.payload.toHex();
    LOG_ENTRY() << "pkg_info get:" << Qt::endl << "pkg num=" << stored.item_count << Qt::endl << "tx1 ver="
                << stored.tx1 << Qt::endl << "tx2 ver=" << stored.tx2 << Qt::endl << "rx  ver=" << stored.rx
                << Qt::endl << "box ver=" << stored.box << Qt::endl << "rtx ver=" << stored.rtx;
    return UnitChecks::need_to_send_package(built, stored);
}

// Asks once before looking at the clock, then repeats after a pause until a reply is good, the
// time is up or the port is closed. The last reply is returned either way, so the caller must test
// ok(). The caller must also have made sure that there is a link.
LinkReply UnitVerification::ask_record_after_upgrade()
{
    TimeOut deadline;
    deadline.set_time_out_msec(Protocol::kSuccessCheckTimeoutMsec);
    LinkReply reply = run.link()->ask_sn_code();
    while (!reply.ok() && !deadline.is_time_out() && run.link()->is_port_open()) {
        run.pause(Protocol::kSuccessCheckRetryPauseMsec);
        reply = run.link()->ask_sn_code();
    }
    return reply;
}

UnitChecks::CheckResult UnitVerification::check_upg_succeed_by_sn(const PackageVersions &packed)
{
    if (!run.has_link()) {
        LOG_ENTRY() << "comunication is not init";
        return UnitChecks::kNoRecord;
    }
    const LinkReply reply = ask_record_after_upgrade();
    if (!reply.ok()) {
        LOG_ENTRY() << "获取不到SN码";
        return UnitChecks::kNoRecord;
    }
    const UartFrame &frame = reply.frame;
    // Kept before the versions are judged, so that a check that fails can still be explained from
    // the very reply it failed on.
    checked_sn_reply = frame.payload;
    const UnitChecks::SuccessCheck check =
        UnitChecks::check_record(record_from_bytes<SnCodeInfo>(frame.payload), packed);
    if (check.result == UnitChecks::kNothingCompared)
        LOG_ENTRY() << "设备接入数量异常=" << check.matched_units
                    << "no unit version to compare with the package";
    return check.result;
}

bool is_sn_query_supported(const QString &box_version_text)
{
    bool ok = false;
    const int number = box_version_text.mid(1).remove(QLatin1Char('.')).toInt(&ok, 10);
    return ok && (number == 0 || number > Protocol::kSnQuerySinceVersion);
}
