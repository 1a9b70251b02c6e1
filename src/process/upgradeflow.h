#ifndef UPGRADEFLOW_H
#define UPGRADEFLOW_H

#include "firmware/setverdict.h"
#include "process/devicerecords.h"
#include "process/communication.h"
#include "process/engineresults.h"
#include "process/runtimings.h"
#include "process/stepanswer.h"
#include "process/unitmismatch.h"
#include "utilities/portrefusal.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class DeviceUpgrade;
class LanguageTexts;
class SetImages;
class TimeOut;
class TrustStore;

// One whole upgrade of one box, from the moment the engine is built to the
// verified result: choose the process type, burn (one or two stages), wait for
// the box to come back, follow its own upgrade and check the versions its units
// report. It knows no widgets: the window and the command-line tool show what
// it reports through its signals.
class UpgradeFlow : public QObject
{
    Q_OBJECT

public:
    enum Stage {
        kPreparing,       // engine built, process type being chosen
        kFirmware,        // the firmware set was refused; nothing was packed or sent
        kBurning,         // the package goes to the box
        kBurnFailed,      // the transfer (or what precedes it) failed
        kSecondStage,     // after the special first stage, the normal package goes to the box
        kWaitingForBox,   // the box reboots and its port comes back
        kFollowingBox,    // the box upgrades its units
        kVerifying,       // the units' versions are checked against the package
        kSucceeded,
        kFailed,
    };
    Q_ENUM(Stage)

    // What the run waits for, between the package going out and the check of
    // the versions; none of these waits has progress of its own to show.
    enum Wait {
        kBoxRestarting,    // the fixed pause while the box reboots after a burn
        kPortComingBack,   // the box's port is opened again and again until it is there
        kBoxGettingReady,  // after a special first stage, until the box answers "ready"
        kBoxReporting,     // until the box reports that it upgrades its units
        kPortReopening,    // the port closed for a while, to be opened again
        kBoxUpgrading,     // the box reports its percentage until it ends its upgrade
    };
    Q_ENUM(Wait)

    // upgrade_timeout is the caller's: it is armed at the start of each wait
    // and gives the seconds shown in the result texts.
    UpgradeFlow(const LanguageTexts &texts, TimeOut &upgrade_timeout, QObject *parent = nullptr);
    ~UpgradeFlow() override;

    // Upgrades the box of device_entry ("port : version") whose serial-number
    // code record is sn_record. True on a verified success.
    bool run(const QString &device_entry, const SnCodeInfo &sn_record);

    // The engine of the running upgrade, or null outside run().
    DeviceUpgrade *engine() const { return upgrade; }
    // Stops the running upgrade where it stands (the port closes and run()
    // returns false soon after); nothing when none runs. Meant for a handler
    // that runs inside one of the run's waits, as a window's does.
    void stop();

    // Where the run stopped and the answer of the step there (none on
    // success), and that answer's number as it is shown and stored.
    Stage failed_stage() const { return failure_stage; }
    StepAnswer failure_answer() const { return failure_result; }
    int failure_code() const { return failure_result.code(); }
    // When the package did not go out: why the box's answer to the question
    // the transfer failed on never came (the port went away, the box kept
    // silent, it answered out of step); else kNone.
    LinkError link_error() const { return failure_link_error; }
    // Why the last run failed, with the code that goes with it.
    QString failure_text() const;
    // Whether the box itself ended its upgrade with a failure code.
    bool box_reported_failure() const;
    // Whole seconds from the start of the last run to its end (or to now).
    int run_seconds() const { return last_run_seconds; }
    // When the run failed because the box's port was held by another program
    // or may not be opened by this user: which port, and why.
    PortRefusal port_refusal() const { return refusal; }
    // The port's own words for its last failure when the run failed (the
    // port went away, would not open again, a write failed); else empty.
    QString port_error_text() const { return port_error; }
    // When an image or the package folder's lock stopped the burn: the file
    // or the lock and what is wrong; else empty.
    QString package_problem_text() const { return package_problem; }
    // When the units' versions were not confirmed: which unit, and what it
    // reported against what was packed.
    UnitMismatch unit_mismatch() const { return mismatch; }
    // The units' versions as the box first reported them in this run, and as
    // its success check last read them; empty when never read.
    QJsonObject units_before() const { return first_units; }
    QJsonObject units_after() const { return checked_units; }

    // The model the box reported in its version reply; a signed firmware
    // set must have been made for it.
    void set_box_model(const QString &model) { box_model = model; }
    QString reported_box_model() const { return box_model; }
    // Public keys trusted besides those of the installation and the user.
    void set_trusted_key_files(const QStringList &files) { trusted_key_files = files; }
    // What the check of the firmware set found (the normal set's verdict
    // when it passed, else the refused set's).
    SetVerdict firmware_verdict() const { return verdict; }
    // The SHA-256 of the last package packed by this run; empty before.
    QString package_sha256() const { return package_hash; }

    // The pauses and bounds of the next runs; the shipped ones until set.
    void set_timings(const RunTimings &chosen) { timings = chosen; }
    const RunTimings &run_timings() const { return timings; }

    // Upgrades with this configuration in place of the shipped one of the
    // current product model (empty: the shipped one again).
    void set_upgrade_config(const QString &path) { upgrade_config = path; }

    // The shipped upgrade configurations of the current product model, empty
    // when the file is not there.
    static QString get_internal_upg_path();
    static QString get_internal_special_upg_path();
    // Where the shipped upgrade configuration is looked for, there or not.
    static QString internal_upg_place();

signals:
    void stage_changed(UpgradeFlow::Stage stage);
    // A wait begins; it lasts until the next wait or stage, and at most
    // bound_msec: the longest the run waits there before it gives up or goes on.
    void waiting(UpgradeFlow::Wait wait, int bound_msec);
    // The short status line an operator watches.
    void status_text(const QString &text);
    // The longer line with the reason and the seconds taken.
    void detail_text(const QString &text);
    // After a failed run: why it failed, and the code that goes with it.
    void failure_reason(const QString &text);
    // The set is not signed and the settings allow that: the upgrade goes
    // on unchecked, and the operator is told.
    void firmware_unchecked(const QString &text);
    // The engine's progress, forwarded while the package goes out and the box upgrades.
    void burn_progress(BurnStage stage, int value);
    // A package of so many bytes was packed and is about to go out.
    void package_size(qint64 bytes);

private:
    bool upgrade_stages();
    bool check_firmware();
    SetVerdict check_set(const TrustStore &trust, bool require_signed, const QString &config);
    void refuse_rollback(SetVerdict &found) const;
    void remember_security_version() const;
    bool packed_image_refused();
    QString refusal_text(const SetVerdict &refused) const;
    void note_package(const QString &path);
    ProcessType choose_process_type();
    bool burn(ProcessType &process_type);
    bool burn_failed(EngineResult result, int seconds);
    bool look_whether_the_box_took_it(ProcessType process_type);
    bool succeed_after_all();
    bool second_stage();
    bool wait_for_port(int pause_msec, const char *failure_log);
    bool wait_until_box_ready();
    bool follow_box(ProcessType process_type);
    void reopen_port(int after_msec);
    bool verify();
    bool fail(Stage stage, StepAnswer result, const QString &reason);
    int elapsed_run_seconds() const;
    QString normal_config_path() const;

    const LanguageTexts &texts;
    TimeOut &upgrade_timeout;
    RunTimings timings;
    DeviceUpgrade *upgrade = nullptr;
    QString upgrade_config;
    qint64 run_start_epoch_msec = 0;
    int last_run_seconds = 0;
    Stage failure_stage = kSucceeded;
    StepAnswer failure_result;
    LinkError failure_link_error = LinkError::kNone;
    QString failure_reason_text;
    // The code an operator is shown: the engine's answer, or the box's own
    // failure code when the box reported one.
    int failure_shown_code = 0;
    PortRefusal refusal;
    QString port_error;
    QString box_model;
    QStringList trusted_key_files;
    SetVerdict verdict;
    // The images this run may pack, as its check found them.
    std::unique_ptr<SetImages> images;
    QString package_hash;
    QString package_problem;
    UnitMismatch mismatch;
    QJsonObject first_units;
    QJsonObject checked_units;
    // Runs from the start of the following of the box's own upgrade.
    QElapsedTimer following_clock;
};

#endif
