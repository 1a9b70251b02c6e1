#ifndef DEVICEUPGRADE_H
#define DEVICEUPGRADE_H

#include "process/boxsupervision.h"
#include "process/engineresults.h"
#include "process/runcontext.h"
#include "process/packagetransfer.h"
#include "process/packingcommand.h"
#include "process/protocol.h"
#include "process/unitverification.h"
#include "utilities/portrefusal.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One upgrade run against one box. The engine owns the box's port and the link
// over it (in the run it hands its phases), packs the firmware named by the
// upgrade configuration (PackingCommand), streams the package to the box
// (PackageTransfer), follows the box while it upgrades its units
// (BoxSupervision) and checks the versions the units report afterwards
// (UnitVerification). Every wait processes events, so burn_progress reaches
// its handlers during a run. start_device_upgrade, start_stored_package_burn
// and send_data_to_box answer with a Result; engine_result_text
// (resulttext.h) gives its operator text.
class DeviceUpgrade : public QObject
{
    Q_OBJECT

public:
    using ProcessType = ::ProcessType;
    using Result = EngineResult;
    using FollowResult = ::FollowResult;

    // Results of opening the box's port (again).
    enum class PortOpening { kOpened = 0, kFailed = 1, kNoPort = 2 };

    // com_info is a device entry "port : version"; an empty one gives an engine
    // without a port whose operations fail cleanly.
    DeviceUpgrade(const QString &com_info, const QString &upg_ini_path,
                  ProcessType process_type = ProcessType::kNormalUpgrade, QObject *parent = nullptr);
    ~DeviceUpgrade() override;

    // Every image the run packs is shown to check as it is read; the check
    // must outlive the engine's runs.
    void set_image_check(const ImageCheck *check) { packing.set_image_check(check); }
    Result start_device_upgrade();
    Result start_stored_package_burn();
    // The run's pauses and bounds; the shipped ones until set.
    void set_timings(const RunTimings &timings) { run.set_timings(timings); }
    // Waits while events are handled; ends at once once the run is stopped.
    void delay_msec(int msec);
    // Stops the run where it stands: the port closes, the wait under way
    // ends, and every later step fails at once. Safe to call from a handler
    // that runs inside one of the engine's waits.
    void stop();
    bool is_stopped() const;

    // The packing command as its list of arguments, and the configuration's box version.
    QStringList get_upg_cmd();
    QString get_ini_box_ver();

    // The transfer of one file to the box.
    int run_pack_pkg(const QStringList &cmd);
    bool init_upg_file_frame_list(const QString &path);
    Result send_data_to_box(const QString &path);

    // Supervision of the box's own upgrade.
    // The box's status code (Protocol::BoxStatus), kNoAnswer when no reply came in time.
    int get_box_status_now(int timeout_ms);
    static Protocol::StatusClass classify_box_status(int code);
    // Follows the box until it ends its upgrade, for at most its own limit
    // or max_msec, whichever is shorter.
    FollowResult refresh_box_upgrade_status(int max_msec = Protocol::kFollowTimeoutMsec);
    StatusSupport check_status_support();
    ProcessTypeSetting set_upg_process_type(ProcessType type, const QString &upg_ini, const QString &special_ini);
    PortOpening attempt_open_comport();
    PortOpening reopen_comport_after(int msec);
    // Why the box's port is not open, when another program holds it or this
    // user may not open it; such a port is not waited on: a run or a
    // transfer on it ends with kNoPort at once.
    PortRefusal port_refusal() const;
    // The port's own words for its last failure; empty when nothing failed.
    QString port_error_text() const;
    // Why the last run built no package, when an image or the package
    // folder's lock stopped it: the file or the lock and what is wrong; or
    // the question the box left unanswered before anything could be packed.
    QString package_problem_text() const
    {
        return unanswered_question.isEmpty() ? packing.problem_text() : unanswered_question;
    }
    // The last transfer failed after its last packet went out: the box may
    // have taken the package though it never acknowledged it.
    bool package_may_be_taken() const { return transfer.last_packet_unconfirmed(); }
    // Why the last transfer's failed question went unanswered; kNone when
    // the run failed before asking the box for the package, or did not fail.
    LinkError transfer_link_error() const { return transfer.link_error(); }
    // The last status code this engine saw while following its box.
    int last_box_status() const { return supervision.last_box_status(); }

    // What the box reports about its units.
    bool get_and_check_sn_code();
    bool is_need_to_send_package(const PackageVersions &built);
    UnitChecks::CheckResult check_upg_succeed_by_sn();

    // Read-only views for the window and the tests.
    QString firm_type() const { return verification.units().firm_type; }
    // What the box last reported about its units; "reported" is false when it never answered.
    const BoxUnits &box_units() const { return verification.units(); }
    ProcessType process_type() const { return run.process_type(); }
    const UpgradePackagePacker &package_builder() const { return packing.package_builder(); }
    QString package_path() { return packing.package_path(); }
    // The folder the configuration's packages are written to.
    QString package_folder() const { return packing.package_folder(); }
    const QList<QByteArray> &file_pieces() const { return transfer.file_pieces(); }
    int total_size() const { return transfer.total_size(); }
    // The serial-number code reply the success check read last: the unit
    // versions the box reported after its upgrade (empty until it read one).
    QByteArray reported_sn_reply() const { return verification.reported_sn_reply(); }

    // The log's own name for a stage of burn_progress; an operator is shown
    // words of the chosen language instead.
    static QString log_name_of(BurnStage stage);

signals:
    // The value is the progress on the 0..1000 scale, or the box's failure
    // code when the stage is kUpgradeFailed.
    void burn_progress(BurnStage stage, int value);
    // A package was packed at path and is about to be read for the box;
    // the folder's package lock is still held, so the file is this run's.
    void package_packed(const QString &path);

private:
    QByteArray wait_until_box_answers();
    bool hold_the_box(const QByteArray &version_reply);
    Result pack_for_the_box(const QStringList &cmd);
    Result deliver_package();

    RunContext run;
    QString unanswered_question;
    PackingCommand packing {run};
    PackageTransfer transfer {run};
    BoxSupervision supervision {run};
    UnitVerification verification {run};
};

#endif
