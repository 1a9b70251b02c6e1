#include "upgradeboxcommand.h"

#include "exitstatus.h"
#include "firstbox.h"
#include "languagetexts.h"
#include "process/deviceupgrade.h"
#include "progressprinter.h"
#include "resultprinter.h"
#include "toolsettings.h"
#include "transferprogress.h"
#include "utilities/timeout.h"

#include <QFileInfo>

namespace {

// A version as the builder records it (1.2.0.7 as 1207), in the "V" form the
// scan shows; "-" for a unit that was not packed.
QString packed_version_text(qint32 number)
{
    if (number <= 0)
        return QStringLiteral("-");
    QStringList digits;
    for (const QChar digit : QString::number(number))
        digits << digit;
    return QLatin1Char('V') + digits.join(QLatin1Char('.'));
}

ResultRecord versions_of(const Upgrade_package_packer &packer)
{
    ResultRecord versions;
    versions.add(QStringLiteral("items"), packer.pkg_item_cnt)
        .add(QStringLiteral("tx1"), packed_version_text(packer.pkg_tx1_ver))
        .add(QStringLiteral("tx2"), packed_version_text(packer.pkg_tx2_ver))
        .add(QStringLiteral("rx"), packed_version_text(packer.pkg_rx_ver))
        .add(QStringLiteral("box"), packed_version_text(packer.pkg_box_ver))
        .add(QStringLiteral("rtx"), packed_version_text(packer.pkg_rtx_ver));
    return versions;
}

}

QString UpgradeBoxCommand::description() const
{
    return QStringLiteral(
        "Upgrades the first box a scan finds, exactly as the window does: packs\n"
        "the firmware named by the shipped upgrade configuration of the product\n"
        "model (internal_upg/<model>/K7Q2A_upg.ini), or by --config FILE, sends\n"
        "the package, waits for the box to reboot and finish, and checks the\n"
        "versions its units report. Prints the verified versions; exit status 0\n"
        "only when they match the package. A run takes about ten seconds plus\n"
        "the transfer; a box that does not come back is waited for up to minutes.");
}

QString UpgradeBoxCommand::stage_name(UpgradeFlow::Stage stage)
{
    switch (stage) {
    case UpgradeFlow::kPreparing: return QStringLiteral("preparing");
    case UpgradeFlow::kBurning:
    case UpgradeFlow::kBurnFailed: return QStringLiteral("burning");
    case UpgradeFlow::kSecondStage: return QStringLiteral("second-stage");
    case UpgradeFlow::kWaitingForBox: return QStringLiteral("waiting-for-box");
    case UpgradeFlow::kFollowingBox: return QStringLiteral("following-box");
    case UpgradeFlow::kVerifying: return QStringLiteral("verifying");
    case UpgradeFlow::kSucceeded: return QStringLiteral("succeeded");
    case UpgradeFlow::kFailed: return QStringLiteral("failed");
    }
    return QString();
}

int UpgradeBoxCommand::run(const CommandContext &context)
{
    LanguageTexts texts;
    const QString settings_problem = ToolSettings::load_texts(texts);
    if (!settings_problem.isEmpty()) {
        context.results.print_failure(name(), QStringLiteral("settings"), QStringLiteral("missing"), settings_problem);
        return ExitStatus::kNoSettings;
    }
    if (!context.config_path.isEmpty() && !QFileInfo(context.config_path).isFile()) {
        context.results.print_usage_error(QStringLiteral("no upgrade configuration at %1").arg(context.config_path));
        return ExitStatus::kBadUsage;
    }

    context.progress.phase(QStringLiteral("looking for a box"));
    FirstBox box;
    if (!box.find()) {
        if (!box.refused.isEmpty()) {
            context.results.print_refusals(name(), box.refused);
            return ExitStatus::kPortRefused;
        }
        context.results.print_failure(name(), QStringLiteral("discovery"), QStringLiteral("no-box"),
                                      texts.op_msg_refresh_no_device);
        return ExitStatus::kNoBox;
    }
    context.progress.phase(QStringLiteral("upgrading %1").arg(box.entry));

    // Armed now, as the window arms it, so that its elapsed seconds count the whole run.
    TimeOut upgrade_timeout;
    upgrade_timeout.set_time_out_msec(1000);
    UpgradeFlow flow(texts, upgrade_timeout);
    if (!context.config_path.isEmpty())
        flow.set_upgrade_config(QFileInfo(context.config_path).absoluteFilePath());
    TransferProgress transfer(context.progress);
    watch(flow, context, transfer);
    const bool verified = flow.run(box.entry, box.codes);
    context.progress.finish();

    if (!verified && flow.port_refusal().is_refused()) {
        context.results.print_refusals(name(), {flow.port_refusal()});
        return ExitStatus::kPortRefused;
    }
    if (!verified) {
        const int box_code = transfer.box_failure_code();
        const bool box_reported = flow.failed_stage() == UpgradeFlow::kFollowingBox && box_code != 0;
        context.results.print_failure(name(), stage_name(flow.failed_stage()),
                                      QString::number(box_reported ? box_code : flow.failure_code()),
                                      failure_reason(flow, box_code));
        return ExitStatus::kFailed;
    }
    ResultRecord result;
    result.add(QStringLiteral("result"), QStringLiteral("verified"))
        .add(QStringLiteral("device"), box.entry)
        .add(QStringLiteral("package"), package_path)
        .add_record(QStringLiteral("versions"), packed_versions)
        .add(QStringLiteral("message"), final_text);
    context.results.print(result);
    return ExitStatus::kSuccess;
}

void UpgradeBoxCommand::watch(UpgradeFlow &flow, const CommandContext &context, TransferProgress &transfer)
{
    QObject::connect(&flow, &UpgradeFlow::stage_changed, [this, &flow, &context, &transfer](UpgradeFlow::Stage stage) {
        if (stage == UpgradeFlow::kSucceeded && flow.engine()) {
            packed_versions = versions_of(flow.engine()->package_builder());
            package_path = QFileInfo(flow.engine()->package_path()).absoluteFilePath();
        }
        if (stage == UpgradeFlow::kBurning || stage == UpgradeFlow::kSecondStage)
            transfer.restart();
        context.progress.phase(stage_name(stage));
    });
    QObject::connect(&flow, &UpgradeFlow::burn_progress, [&flow, &transfer](const QString &status, int value) {
        transfer.show(status, value, flow.engine() ? flow.engine()->total_size() : 0);
    });
    QObject::connect(&flow, &UpgradeFlow::detail_text, [this](const QString &text) { last_detail_text = text; });
    QObject::connect(&flow, &UpgradeFlow::status_text, [this](const QString &text) { final_text = text; });
}

QString UpgradeBoxCommand::failure_reason(const UpgradeFlow &flow, int box_failure_code) const
{
    switch (flow.failed_stage()) {
    case UpgradeFlow::kBurning:
        return last_detail_text;
    case UpgradeFlow::kPreparing:
        return QStringLiteral("the upgrade configuration cannot be used");
    case UpgradeFlow::kSecondStage:
        return QStringLiteral("the box did not take the normal package after the special one");
    case UpgradeFlow::kWaitingForBox:
        return QStringLiteral("the box's port did not come back after its reboot");
    case UpgradeFlow::kFollowingBox:
        return box_failure_code != 0 ? QStringLiteral("the box ended its upgrade with failure code %1").arg(box_failure_code)
                                     : QStringLiteral("the box did not report the end of its upgrade");
    case UpgradeFlow::kVerifying:
        if (flow.failure_code() == DeviceUpgrade::kCheckNothingCompared)
            return QStringLiteral("no unit reported a version to compare with the package, so nothing is confirmed");
        return QStringLiteral("the units do not report the packed versions");
    default:
        return QString();
    }
}
