/*
 * Takes one box through a whole upgrade: check the firmware sets, pack and burn, wait for the
 * reboot, follow the box's own upgrade, then compare the unit versions. run() creates the
 * DeviceUpgrade that talks to the box and deletes it at the end, so whatever is wanted afterwards
 * is copied into members first. Each step returns false after fail() has recorded the stage, the
 * answer and the reason, and the && chains stop there. A box without status support may need two
 * burns, a special first stage and then a second one. Progress leaves through signals, and stop()
 * makes the waiting loops end early.
 */
#include "process/upgradeflow.h"

#include "firmware/firmwaremanifest.h"
#include "firmware/firmwareset.h"
#include "firmware/packagesetnote.h"
#include "firmware/setimages.h"
#include "firmware/signingkey.h"
#include "firmware/truststore.h"
#include "core/languagetexts.h"
#include "utilities/logentry.h"
#include "process/devicereport.h"
#include "process/deviceupgrade.h"
#include "process/imageplaces.h"
#include "process/protocol.h"
#include "process/resulttext.h"
#include "process/securityfloor.h"
#include "process/signingrequirement.h"
#include "process/unitchecks.h"
#include "process/unitmismatch.h"
#include "package/upgradepackagepacker.h"
#include "utilities/configs.h"
#include "utilities/installationfolder.h"
#include "utilities/timeout.h"
#include "utilities/utf8text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// Inside the installation folder.
const char kNormalFolder[] = "internal_upg/";
// The folder's presence alone makes choose_process_type() pick a special first stage for a box
// without status support.
const char kSpecialFolder[] = "internal_special_upg/";
const char kConfigName[] = "/K7Q2A_upg.ini";

// How long one status question may take; the run's pauses and bounds are
// its RunTimings.
constexpr int kStatusQueryMsec = 3000;

// The settings name the current model, and the model's entry names its folder: an entry "m1" gives
// internal_upg/m1/K7Q2A_upg.ini inside the installation folder. Whether the file exists is not
// looked at here.
QString shipped_config_place(const char *folder)
{
    Configs *configs = Configs::get_instance();
    const QString model = configs->get_raw_data("app", "app_modal").toString();
    const QString model_folder = configs->get_raw_data("app_modal", model).toString();
    return InstallationFolder::file_path(QString::fromLatin1(folder) + model_folder + QString::fromLatin1(kConfigName));
}

// An empty result means that no such file is there; callers test for that instead of looking at
// the disk again.
QString shipped_config(const char *folder)
{
    const QString path = shipped_config_place(folder);
    if (QFile::exists(path))
        return path;
    LOG_ENTRY() << "file not exist, path = " << path;
    return QString();
}

// Replaces every "%d" in the text, so a text without one comes back unchanged. Works on its own
// copy; the language texts stay as they are.
QString with_seconds(QString text, int seconds)
{
    return text.replace(QLatin1String("%d"), QString::number(seconds));
}

}

UpgradeFlow::UpgradeFlow(const LanguageTexts &texts, TimeOut &upgrade_timeout, QObject *parent)
    : QObject(parent), texts(texts), upgrade_timeout(upgrade_timeout)
{
    // A window watches a flow that runs on a thread of its own; Qt 5 queues
    // only the types registered by name before the first emission.
    qRegisterMetaType<UpgradeFlow::Stage>();
    qRegisterMetaType<UpgradeFlow::Wait>();
}

// Deleted in the body, before the members go, because the upgrade was handed a bare pointer to the
// images member.
UpgradeFlow::~UpgradeFlow()
{
    delete upgrade;
}

QString UpgradeFlow::get_internal_upg_path()
{
    return shipped_config(kNormalFolder);
}

// Gives the path even when the file is absent, where get_internal_upg_path() would be empty.
QString UpgradeFlow::internal_upg_place()
{
    return shipped_config_place(kNormalFolder);
}

// When this is empty, check_firmware() leaves the special set out of its check.
QString UpgradeFlow::get_internal_special_upg_path()
{
    return shipped_config(kSpecialFolder);
}

// Between runs there is no upgrade and nothing to stop. During one, the waiting loops see
// is_stopped() and give up, so a stopped run ends as a failure of the stage it was in.
void UpgradeFlow::stop()
{
    if (!upgrade)
        return;
    LOG_ENTRY() << "the upgrade is stopped";
    upgrade->stop();
}

// Returns whether the box ended up with the new firmware. The outcome members stay readable after
// the return, until the next call clears them.
bool UpgradeFlow::run(const QString &device_entry, const SnCodeInfo &sn_record)
{
    // Everything a former run left is cleared first; otherwise a run that succeeds, or fails
    // early, would still show the old run's reason, verdict or units.
    failure_stage = kSucceeded;
    failure_result = StepAnswer();
    failure_link_error = LinkError::kNone;
    failure_reason_text.clear();
    failure_shown_code = 0;
    refusal = PortRefusal();
    port_error.clear();
    verdict = SetVerdict();
    package_hash.clear();
    package_problem.clear();
    mismatch = UnitMismatch();
    first_units = QJsonObject();
    checked_units = QJsonObject();
    // The length is given, so zero bytes among the version's components do not cut the logged
    // value short.
    const QByteArray box_version(reinterpret_cast<const char *>(sn_record.box_ver), sizeof sn_record.box_ver);
    LOG_ENTRY() << "ver_info_list =" << box_version;

    // The box's own version as one number; the second component is not part of it.
    const int box_number = (QString::number(qint8(sn_record.box_ver[0])) + QString::number(qint8(sn_record.box_ver[2]))
                            + QString::number(qint8(sn_record.box_ver[3])))
                               .toInt();
    run_start_epoch_msec = QDateTime::currentMSecsSinceEpoch();
    upgrade = new DeviceUpgrade(device_entry, normal_config_path(), DeviceUpgrade::ProcessType::kNormalUpgrade);
    upgrade->set_timings(timings);
    // Both numbers only go to the log; the run goes on whether or not they are equal.
    const int ini_number = upgrade->get_ini_box_ver().toInt();
    LOG_ENTRY() << "get box ver =" << box_number << "  ini box ver =" << ini_number;
    emit stage_changed(kPreparing);

    // The order matters: with a refused set, upgrade_stages() is not entered, so nothing is packed
    // or sent.
    const bool succeeded = check_firmware() && upgrade_stages();
    if (succeeded) {
        remember_security_version();
        emit stage_changed(kSucceeded);
    } else {
        // The end is told before the pause, so no one shows the run as still going meanwhile.
        emit stage_changed(kFailed);
        emit status_text(texts.error_msg_10);
        emit failure_reason(failure_text());
        LOG_ENTRY() << "upg flag =" << 1;
        upgrade->delay_msec(timings.failed_end_msec);
    }
    // Read from the upgrade before it is deleted. A failed run gets these units too, provided the
    // success check had read a reply.
    if (!upgrade->reported_sn_reply().isEmpty())
        checked_units = DeviceReport::units(record_from_bytes<SnCodeInfo>(upgrade->reported_sn_reply())).to_json();
    delete upgrade;
    upgrade = nullptr;
    // Taken after the failure pause, so the length of a failed run includes failed_end_msec.
    last_run_seconds = elapsed_run_seconds();
    LOG_ENTRY() << "升级共耗时" << last_run_seconds << "秒";
    LOG_ENTRY() << "finish upg";
    return succeeded;
}

// The steps after the firmware check, in the order the box needs them. The signals are connected
// only once the process type is set, and before the burn that emits them.
bool UpgradeFlow::upgrade_stages()
{
    // burn() takes this by reference and moves it on to the second stage, so follow_box() gets the
    // type that was burnt last.
    DeviceUpgrade::ProcessType process_type = choose_process_type();
    const QString special_path = get_internal_special_upg_path();
    const QString normal_path = normal_config_path();
    const ProcessTypeSetting set_result = upgrade->set_upg_process_type(process_type, normal_path, special_path);
    if (set_result != ProcessTypeSetting::kSet) {
        LOG_ENTRY() << "set_upg_process_type error, ret =" << code_of(set_result) << "status 0: succeed 1: failed";
        return fail(kPreparing, set_result, texts.error_msg_1);
    }

    connect(upgrade, &DeviceUpgrade::burn_progress, this, &UpgradeFlow::burn_progress);
    connect(upgrade, &DeviceUpgrade::package_packed, this, &UpgradeFlow::note_package);
    emit stage_changed(kBurning);
    emit status_text(texts.op_msg_burning);
    // burn() has already recorded its failure. It stands unless the package may have been taken,
    // in which case the box is looked at before the run gives up.
    if (!burn(process_type))
        return upgrade->package_may_be_taken() && look_whether_the_box_took_it(process_type);
    if (!wait_for_port(timings.after_burn_msec, nullptr))
        return fail(kWaitingForBox, EngineResult::kNoPort, texts.op_msg_fail_box_not_back);
    return follow_box(process_type) && verify();
}

// Before anything is packed or sent: each set this run may pack from (the
// normal one and, where there is one, the special one whose first stage
// takes images from the normal one) must be as its maker signed it, for
// the model the box reports; or unsigned where the settings allow that.
// What is packed is checked again as it is read (SetImages).
bool UpgradeFlow::check_firmware()
{
    const TrustStore trust = TrustStore::standard(trusted_key_files);
    for (const QString &problem : trust.problems())
        LOG_ENTRY() << "key not trusted:" << problem;
    const SigningRequirement requirement = SigningRequirement::read();
    // A setting that cannot be understood ends the run; it is not taken as permission to use
    // unsigned sets.
    if (!requirement.is_known()) {
        LOG_ENTRY() << requirement.problem_text();
        return fail(kPreparing, StepAnswer(),
                    QString(texts.op_msg_security_setting_unknown).replace(QLatin1String("%1"), requirement.unknown_value()));
    }
    const bool require_signed = requirement.required();
    QStringList configs {normal_config_path()};
    const QString special = get_internal_special_upg_path();
    if (!special.isEmpty())
        configs << special;
    // Made anew for each run and filled by check_set(). It stays owned here while the upgrade uses
    // it through a bare pointer, so it must not be replaced until that upgrade is gone.
    images = std::make_unique<SetImages>();
    bool warned = false;
    for (const QString &config : configs) {
        if (config.isEmpty())
            continue;
        const SetVerdict found = check_set(trust, require_signed, config);
        if (!found.allows_upgrade()) {
            verdict = found;
            return fail(kFirmware, StepAnswer(), refusal_text(found));
        }
        // The verdict kept for the run is the normal set's. The package note and the remembered
        // security version are built from it, while the special set's verdict is kept only when it
        // refuses.
        if (config == configs.first())
            verdict = found;
        // One warning is enough for the run, even when both the normal and the special set are
        // unchecked.
        if (found.code == SetVerdict::kUncheckedAllowed && !warned) {
            warned = true;
            emit firmware_unchecked(texts.op_msg_firmware_unchecked);
        }
    }
    upgrade->set_image_check(images.get());
    return true;
}

// The set of one configuration, and the image folders its keys and the
// settings' pair texts name, which must all lie inside it.
SetVerdict UpgradeFlow::check_set(const TrustStore &trust, bool require_signed, const QString &config)
{
    const QString folder = QFileInfo(config).absolutePath();
    FirmwareManifest manifest;
    SetVerdict found = FirmwareSet(folder).check(trust, require_signed, box_model, &manifest);
    if (found.allows_upgrade()) {
        QSettings ini(config, QSettings::IniFormat);
        Utf8Text::use_for(ini);
        const ImagePlaces places(
            [&ini](const QString &key) { return ini.value(QStringLiteral("upgrade/") + key).toString(); },
            [](quint8 code, int table) { return Configs::get_instance()->get_sn_pair_by_code(code, table); });
        const SetVerdict leaving = places.check(folder);
        // Only the "outside" answer replaces the verdict. The fingerprint and model found by the
        // signature check are carried over, so the refusal can still name the signer and the
        // model.
        if (leaving.code == SetVerdict::kOutside) {
            const SetVerdict checked = found;
            found = leaving;
            found.fingerprint = checked.fingerprint;
            found.model = checked.model;
        }
        // The manifest goes along only for a set still judged signed at this point; an allowed
        // unsigned set is added without one.
        images->add_set(folder, found.code == SetVerdict::kSigned ? &manifest : nullptr);
    }
    // Comes last, since only a set that is still signed has a security version to hold against the
    // station's record.
    if (found.code == SetVerdict::kSigned)
        refuse_rollback(found);
    LOG_ENTRY() << "firmware set" << folder << ":" << found.code_name() << found.fingerprint << found.detail;
    return found;
}

// A signed set older than one this station already flashed for the model
// is one its maker replaced.
void UpgradeFlow::refuse_rollback(SetVerdict &found) const
{
    const qint64 flashed = SecurityFloor::of(found.model);
    // The same version may be flashed again: with 7 remembered, a set of version 7 or 8 passes and
    // one of version 6 is refused.
    if (found.security_version >= flashed)
        return;
    found.code = SetVerdict::kRollback;
    found.flashed_version = flashed;
    found.detail = QStringLiteral("the set's security version %1 is lower than %2, which this station already "
                                  "flashed for %3 (%4)")
                       .arg(found.security_version)
                       .arg(flashed)
                       .arg(found.model, SecurityFloor::file_path());
}

void UpgradeFlow::remember_security_version() const
{
    // Called only after a run that succeeded, so a failed attempt does not raise the floor. If the
    // floor cannot be stored, that is logged and the run still counts as a success, because the
    // box is already upgraded.
    if (verdict.code == SetVerdict::kSigned && !SecurityFloor::raise(verdict.model, verdict.security_version))
        LOG_ENTRY() << "the security version flashed cannot be remembered in" << SecurityFloor::file_path();
}

// An image the packer refused as it read it refuses the set, as the check
// before packing would have.
bool UpgradeFlow::packed_image_refused()
{
    // A verdict of kSigned stands for "nothing was refused" here, also when there are no images to
    // ask.
    const SetVerdict refused = images ? images->refusal() : SetVerdict {SetVerdict::kSigned};
    if (refused.code == SetVerdict::kSigned)
        return false;
    const SetVerdict checked = verdict;
    verdict = refused;
    verdict.fingerprint = checked.fingerprint;
    verdict.model = checked.model;
    return true;
}

// Words a verdict for the operator and fills in what that verdict carries: a fingerprint, a file,
// a setting, a date or the two versions. A code without a text of its own falls back to the
// verdict's detail, which is not translated.
QString UpgradeFlow::refusal_text(const SetVerdict &refused) const
{
    switch (refused.code) {
    case SetVerdict::kUnsigned:
        return texts.op_msg_firmware_unsigned;
    case SetVerdict::kUntrusted:
        return QString(texts.op_msg_firmware_untrusted)
            .replace(QLatin1String("%1"), SigningKey::short_fingerprint(refused.fingerprint));
    case SetVerdict::kAltered:
        return QString(texts.op_msg_firmware_altered).replace(QLatin1String("%1"), refused.file);
    case SetVerdict::kModelMismatch:
        return QString(texts.op_msg_firmware_model_mismatch)
            .replace(QLatin1String("%1"), refused.model)
            .replace(QLatin1String("%2"), refused.box_model);
    case SetVerdict::kOutside:
        return QString(texts.op_msg_firmware_outside).replace(QLatin1String("%1"), refused.setting);
    case SetVerdict::kRevoked:
        return QString(texts.op_msg_firmware_revoked)
            .replace(QLatin1String("%1"), SigningKey::short_fingerprint(refused.fingerprint));
    case SetVerdict::kExpired:
        return QString(texts.op_msg_firmware_expired).replace(QLatin1String("%1"), refused.expires.toString(Qt::ISODate));
    case SetVerdict::kRollback:
        return QString(texts.op_msg_firmware_rollback)
            .replace(QLatin1String("%1"), QString::number(refused.security_version))
            .replace(QLatin1String("%2"), QString::number(refused.flashed_version));
    default:
        return refused.detail;
    }
}

// Beside a package built from a signed set lies a note of the set's signer,
// so that the package can be traced to it without changing its format.
void UpgradeFlow::note_package(const QString &path)
{
    emit package_size(QFileInfo(path).size());
    package_hash = FirmwareManifest::file_sha256(path);
    // The old note goes first, whatever the new package is; otherwise a package from an unsigned
    // set would lie beside the note of an earlier signed one.
    PackageSetNote::remove(path);
    if (verdict.code != SetVerdict::kSigned)
        return;
    const PackageSetNote note {verdict.fingerprint, verdict.model, package_hash,
                               QFileInfo(normal_config_path()).absolutePath()};
    if (!note.write(path))
        LOG_ENTRY() << "the package's set note cannot be written beside" << path;
}

// The special way needs both conditions: the box cannot report its status, and the special folder
// exists. A box with status support gets a normal upgrade even when the folder is there.
ProcessType UpgradeFlow::choose_process_type()
{
    if (upgrade->check_status_support() == StatusSupport::kSupported)
        return DeviceUpgrade::ProcessType::kNormalUpgrade;
    LOG_ENTRY() << "该收纳盒不支持获取升级进度和状态";
    const QDir special_folder(InstallationFolder::file_path(QString::fromLatin1(kSpecialFolder)));
    if (!special_folder.exists())
        return DeviceUpgrade::ProcessType::kNormalUpgrade;
    LOG_ENTRY() << "特殊升级文件夹存在=" << special_folder.absolutePath();
    return DeviceUpgrade::ProcessType::kSpecialFirstStage;
}

// Runs the first burn and, for a special upgrade, the second stage as well. It returns true only
// when every package the run needs went out.
bool UpgradeFlow::burn(DeviceUpgrade::ProcessType &process_type)
{
    const EngineResult result = upgrade->start_device_upgrade();
    // Taken before second_stage() starts the upgrade again, so it shows the units as they were
    // before the first package. Without a record from the box it stays empty.
    if (first_units.isEmpty() && upgrade->box_units().reported)
        first_units = DeviceReport::units(upgrade->box_units().record).to_json();
    const int seconds = upgrade_timeout.get_elapsed_sec();
    LOG_ENTRY() << "upg ret =" << code_of(result);
    // Asked before burn_failed(), since a refused image also makes the burn fail; the operator
    // should read that the firmware was refused, not that the transfer broke.
    if (result != EngineResult::kSucceeded && packed_image_refused())
        return fail(kFirmware, StepAnswer(), refusal_text(verdict));
    if (result != EngineResult::kSucceeded)
        return burn_failed(result, seconds);

    const bool special = process_type == DeviceUpgrade::ProcessType::kSpecialFirstStage;
    emit detail_text(with_seconds(special ? texts.op_msg_burning : texts.error_msg_0, seconds));
    emit status_text(texts.op_msg_burning);
    if (!special)
        return true;
    if (!second_stage())
        return false;
    // Changed only after the second stage went through. follow_box() treats a special run
    // differently from a normal one when the box says "waiting".
    process_type = DeviceUpgrade::ProcessType::kSpecialSecondStage;
    return true;
}

bool UpgradeFlow::burn_failed(EngineResult result, int seconds)
{
    emit stage_changed(kBurnFailed);
    const LinkError cause = upgrade->transfer_link_error();
    const QString reason = transfer_result_text(result, cause, ResultTexts::of_language(texts));
    emit detail_text(with_seconds(reason + texts.op_msg_burn_failed_tell_msg, seconds));
    emit status_text(reason);
    fail(kBurning, result, reason);
    // Set after fail(), which clears the link error; the other way round the cause would be lost.
    failure_link_error = cause;
    return false;
}

// The last packet went out but its acknowledgement never came: a box that
// counted it as completing the package reboots and upgrades all the same.
// It is looked at once before the failure stands: a box that is upgrading
// is followed as usual, one that already reports the package's versions
// succeeded; otherwise the burning failure stands with what may be true.
bool UpgradeFlow::look_whether_the_box_took_it(ProcessType process_type)
{
    LOG_ENTRY() << "last packet unacknowledged: looking whether the box took the package";
    // Copied now because fail(), called again below, overwrites these members.
    const StepAnswer burn_result = failure_result;
    const LinkError burn_cause = failure_link_error;
    const QString burn_reason = failure_reason_text;
    // Running the upgrade again is not the advice for a box that may hold
    // the package: it is to be looked at first.
    const auto failure_stands = [&](const QString &maybe) {
        const QString reason = burn_reason + QStringLiteral("; ") + maybe;
        emit detail_text(reason);
        fail(kBurning, burn_result, reason);
        failure_link_error = burn_cause;
        return false;
    };
    if (!wait_for_port(timings.after_burn_msec, "box not back after its last packet went unacknowledged"))
        return failure_stands(texts.op_msg_package_maybe_taken);
    const int status = upgrade->get_box_status_now(kStatusQueryMsec);
    // Silence is ruled out before the comparison below, so that kNoAnswer cannot be taken for a
    // running state.
    if (status == Protocol::BoxStatus::kNoAnswer)
        return failure_stands(texts.op_msg_package_maybe_taken);
    // The box is upgrading, so from here its own outcome counts. If following or verifying fails,
    // that failure replaces the burning one.
    if (status > Protocol::BoxStatus::kLastBeforeRunning)
        return (follow_box(process_type) && verify()) ? succeed_after_all() : false;
    // The box answers but is not upgrading: either it has finished already or it never took the
    // package. The unit versions decide, and anything short of a confirmed check leaves the
    // burning failure standing.
    if (upgrade->check_upg_succeed_by_sn() != UnitChecks::kConfirmed)
        return failure_stands(texts.op_msg_package_maybe_taken);
    emit stage_changed(kVerifying);
    emit status_text(with_seconds(texts.op_msg_upgrade_verified, elapsed_run_seconds()));
    return succeed_after_all();
}

bool UpgradeFlow::succeed_after_all()
{
    LOG_ENTRY() << "the box took the package though its last acknowledgement was lost";
    // The burning failure was already recorded when the box was looked at, so it must be wiped, or
    // a run that returns true would still report a failed stage and a reason.
    failure_stage = kSucceeded;
    failure_result = StepAnswer();
    failure_link_error = LinkError::kNone;
    failure_reason_text.clear();
    failure_shown_code = 0;
    package_problem.clear();
    return true;
}

// After the first special package the box has to come back and say it is ready before the second
// one is packed and sent. Each failure is recorded here, because the two waits only return false.
bool UpgradeFlow::second_stage()
{
    if (!wait_for_port(timings.after_special_burn_msec, "try open comport after burn special box firmware"))
        return fail(kSecondStage, EngineResult::kNoPort, texts.op_msg_fail_box_not_back);
    if (!wait_until_box_ready())
        return fail(kSecondStage, StepAnswer::box_status(Protocol::BoxStatus::kNoAnswer),
                    texts.op_msg_fail_box_back_silent);

    const ProcessTypeSetting set_result = upgrade->set_upg_process_type(
        DeviceUpgrade::ProcessType::kSpecialSecondStage, normal_config_path(), get_internal_special_upg_path());
    if (set_result != ProcessTypeSetting::kSet) {
        LOG_ENTRY() << "set_upg_process_type 2 error, ret =" << code_of(set_result) << "status 0: succeed 1: failed";
        return fail(kSecondStage, set_result, texts.error_msg_1);
    }
    // Told only now, since wait_for_port() has meanwhile shown the stage as waiting for the box.
    emit stage_changed(kSecondStage);
    const EngineResult result = upgrade->start_device_upgrade();
    const int seconds = upgrade_timeout.get_elapsed_sec();
    LOG_ENTRY() << "upg ret =" << code_of(result);
    if (result != EngineResult::kSucceeded && packed_image_refused())
        return fail(kFirmware, StepAnswer(), refusal_text(verdict));
    if (result != EngineResult::kSucceeded)
        return burn_failed(result, seconds);
    emit detail_text(with_seconds(texts.error_msg_0, seconds));
    return true;
}

// Returns false when the time is up or the run was stopped, and records no failure: the callers
// give it different stages, and one of them keeps the burning failure instead. failure_log may be
// null when there is nothing extra to log.
bool UpgradeFlow::wait_for_port(int pause_msec, const char *failure_log)
{
    emit stage_changed(kWaitingForBox);
    emit waiting(kBoxRestarting, pause_msec);
    upgrade->delay_msec(pause_msec);
    emit waiting(kPortComingBack, timings.port_back_msec);
    // The bound starts after the pause and does not include it: a pause of 10000 and a bound of
    // 60000 add up to about 70 seconds.
    upgrade_timeout.set_time_out_msec(timings.port_back_msec);
    while (!upgrade_timeout.is_time_out() && !upgrade->is_stopped()) {
        if (upgrade->attempt_open_comport() == DeviceUpgrade::PortOpening::kOpened)
            return true;
        upgrade->delay_msec(timings.look_again_msec);
    }
    if (failure_log)
        LOG_ENTRY() << failure_log;
    return false;
}

bool UpgradeFlow::wait_until_box_ready()
{
    emit waiting(kBoxGettingReady, timings.ready_msec);
    upgrade_timeout.set_time_out_msec(timings.ready_msec);
    // The clock is looked at between questions only, so the wait can pass its bound by one status
    // question and one pause.
    while (!upgrade_timeout.is_time_out() && !upgrade->is_stopped()) {
        if (upgrade->get_box_status_now(kStatusQueryMsec) == Protocol::BoxStatus::kReady)
            return true;
        upgrade->delay_msec(timings.look_again_msec);
    }
    LOG_ENTRY() << "box comport open but mcu not ready";
    return false;
}

bool UpgradeFlow::follow_box(DeviceUpgrade::ProcessType process_type)
{
    emit stage_changed(kFollowingBox);
    emit waiting(kBoxReporting, timings.finish_msec);
    // The bound covers the whole following, the box's own upgrade included.
    upgrade_timeout.set_time_out_msec(timings.finish_msec);
    // reopen_port() and verify() work out the time left from this clock, so it has to start here,
    // together with the bound.
    following_clock.start();
    int status = 0;
    while (!upgrade_timeout.is_time_out() && !upgrade->is_stopped()) {
        status = upgrade->get_box_status_now(kStatusQueryMsec);
        // Any running state ends the loop, and verify() takes over from there. Silence is excluded
        // by name, because its value alone could pass the comparison.
        if (status > Protocol::BoxStatus::kLastBeforeRunning && status != Protocol::BoxStatus::kNoAnswer)
            return true;
        // Only a normal upgrade reopens the port on "waiting"; in a special run the same answer
        // falls through to the last branch, which just asks again after a short pause.
        if (status == Protocol::BoxStatus::kWaiting && process_type == DeviceUpgrade::ProcessType::kNormalUpgrade) {
            LOG_ENTRY() << "No running state found in the last upg state, wait comport 25S";
            reopen_port(timings.reopen_after_waiting_msec);
        } else if (status == Protocol::BoxStatus::kNoAnswer) {
            LOG_ENTRY() << "uart open not ok, get status timeout, wait comport 30S";
            reopen_port(timings.reopen_after_silence_msec);
        } else {
            LOG_ENTRY() << "No running state found in the last upg state";
            upgrade->delay_msec(timings.look_again_msec);
        }
    }
    // The last status seen goes into the failure, so the number shown tells a silent box from one
    // that answered but never started.
    return fail(kFollowingBox, StepAnswer::box_status(status), texts.op_msg_fail_box_silent);
}

// The pause before the port is opened again ends with the following's bound
// at the latest: a box that keeps saying "waiting" must not carry the run
// a whole pause past it.
void UpgradeFlow::reopen_port(int after_msec)
{
    const qint64 left_before_msec = timings.finish_msec - following_clock.elapsed();
    // With a bound of 140000, 130000 already gone and a wished pause of 25000, only 10000 is
    // waited. Once the bound has passed, the time left is negative and the pause becomes 0.
    const int pause_msec = int(qBound(qint64(0), left_before_msec, qint64(after_msec)));
    emit waiting(kPortReopening, pause_msec);
    upgrade->reopen_comport_after(pause_msec);
    // Worked out again, since the pause and the reopening have used up time in between.
    const qint64 left_msec = timings.finish_msec - following_clock.elapsed();
    emit waiting(kBoxReporting, int(qMax<qint64>(0, left_msec)));
}

bool UpgradeFlow::verify()
{
    emit status_text(texts.op_msg_burning);
    // The box's upgrade gets only what the following left over: if it took 40000 of 140000 to see
    // a running state, 100000 remains. A negative rest counts as 0.
    const qint64 left_msec = timings.finish_msec - following_clock.elapsed();
    emit waiting(kBoxUpgrading, int(qMax<qint64>(0, left_msec)));
    const DeviceUpgrade::FollowResult follow_result =
        upgrade->refresh_box_upgrade_status(int(qMax<qint64>(0, left_msec)));
    if (follow_result == DeviceUpgrade::FollowResult::kFailed) {
        fail(kFollowingBox, follow_result, texts.op_msg_fail_box_reported);
        // Must come after fail(), which sets the shown code to the number of kFailed. The operator
        // sees the box's own status, while failure_result keeps kFailed so that
        // box_reported_failure() still recognises the case.
        failure_shown_code = upgrade->last_box_status();
        return false;
    }
    if (follow_result != DeviceUpgrade::FollowResult::kSucceeded)
        return fail(kFollowingBox, follow_result, texts.op_msg_fail_box_silent);
    emit stage_changed(kVerifying);
    const UnitChecks::CheckResult check_result = upgrade->check_upg_succeed_by_sn();
    LOG_ENTRY() << "check ret =" << int(check_result);
    // Told apart from differing versions: here no unit could be compared, so there is no unit to
    // name.
    if (check_result == UnitChecks::kNothingCompared)
        return fail(kVerifying, check_result, texts.op_msg_check_nothing_compared);
    if (check_result != UnitChecks::kConfirmed) {
        fail(kVerifying, check_result, texts.op_msg_fail_versions);
        // Built from the reply just checked and the versions just packed; both belong to the
        // upgrade, which run() deletes soon after.
        mismatch = UnitMismatch::of(check_result,
                                    record_from_bytes<SnCodeInfo>(upgrade->reported_sn_reply()),
                                    upgrade->package_builder().versions);
        return false;
    }
    emit status_text(with_seconds(texts.op_msg_upgrade_verified, elapsed_run_seconds()));
    return true;
}

// Returns false, so that a step can record its failure and end in one statement. A later call
// replaces the earlier failure entirely.
bool UpgradeFlow::fail(Stage stage, StepAnswer result, const QString &reason)
{
    failure_stage = stage;
    failure_result = result;
    failure_link_error = LinkError::kNone;
    failure_reason_text = reason;
    failure_shown_code = result.code();
    // Copied while the upgrade still exists, because the outcome is read after run() has deleted
    // it.
    refusal = upgrade ? upgrade->port_refusal() : PortRefusal();
    port_error = upgrade ? upgrade->port_error_text() : QString();
    package_problem = upgrade ? upgrade->package_problem_text() : QString();
    return false;
}

bool UpgradeFlow::box_reported_failure() const
{
    // Compares the typed answer and not its number, so another answer with the same number does
    // not match.
    return failure_stage == kFollowingBox && failure_result == FollowResult::kFailed;
}

QString UpgradeFlow::failure_text() const
{
    // A refused set has no numbered answer, so the verdict's name stands in the brackets.
    // Elsewhere the number does: reason "X", code 3 and package problem "Y" read "X (3): Y".
    if (failure_stage == kFirmware)
        return QStringLiteral("%1 (%2)").arg(failure_reason_text, verdict.code_name());
    const QString text = QStringLiteral("%1 (%2)").arg(failure_reason_text).arg(failure_shown_code);
    return package_problem.isEmpty() ? text : text + QStringLiteral(": ") + package_problem;
}

QString UpgradeFlow::normal_config_path() const
{
    // A configuration chosen for this flow goes before the shipped one. The result is empty when
    // none was chosen and the shipped file is missing.
    return upgrade_config.isEmpty() ? get_internal_upg_path() : upgrade_config;
}

int UpgradeFlow::elapsed_run_seconds() const
{
    // Counted from the start set in run(), so it covers the firmware check and every wait, unlike
    // upgrade_timeout, which the waits set anew.
    return TimeOut::whole_seconds_between(run_start_epoch_msec, QDateTime::currentMSecsSinceEpoch());
}
