/*
 * Takes an upgrade from its first checks to its exit status. run() settles what needs no box first
 * (settings, configuration, signing requirement, record file), then hands over to an
 * UpgradeStation or goes on in upgrade_first_box(). There watch() connects the flow's signals
 * before the flow runs, and its handlers leave versions, texts and the box's reply in members.
 * Once the flow has ended, outcome_of() gathers these and the flow's own verdicts into one
 * BoxOutcome, and report() turns that into printed results and a record line or, in a worker, into
 * a line for the station.
 */
#include "upgradeboxcommand.h"

#include "firmware/signingkey.h"
#include "process/stagenames.h"
#include "process/boxoutcome.h"
#include "exitstatus.h"
#include "firstbox.h"
#include "core/languagetexts.h"
#include "process/deviceupgrade.h"
#include "process/unitchecks.h"
#include "process/signingrequirement.h"
#include "process/upgradeconfigcheck.h"
#include "progressprinter.h"
#include "process/recordfile.h"
#include "records/recordsoutbox.h"
#include "resultprinter.h"
#include "toolsettings.h"
#include "transferprogress.h"
#include "upgradeinterrupt.h"
#include "stationlines.h"
#include "upgradestation.h"
#include "utilities/configs.h"
#include "utilities/timeout.h"
#include "process/workerchannel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <memory>

namespace {

// How long a box may go unmentioned off a terminal; a line's log may want less.
int quiet_word_msec()
{
    // A missing or non-numeric entry reads as 0, so it falls back to kQuietMsec just as 0 or a
    // negative number does. A setting of 3000 is used as it stands.
    const int msec = Configs::get_instance()
                         ->get_raw_data(QStringLiteral("station"), QStringLiteral("quiet_word_msec"))
                         .toInt();
    return msec > 0 ? msec : StationLines::kQuietMsec;
}

// The help text of `upgrade`, a paragraph each.
const char kOneBoxHelp[] =
    "Upgrades the first box a scan finds, exactly as the window does: packs\n"
    "the firmware named by the shipped upgrade configuration of the product\n"
    "model (internal_upg/<model>/K7Q2A_upg.ini), or by --config FILE, sends\n"
    "the package, waits for the box to reboot and finish, and checks the\n"
    "versions its units report. Prints the box, its unit versions before and\n"
    "after, and the packed versions; exit status 0 only when they match the\n"
    "package. A run takes about ten seconds plus the transfer. --port picks\n"
    "the box. Ctrl-C stops at once before anything is sent to the box; once\n"
    "the package goes out, it says what stopping would mean for the box, and\n"
    "a second Ctrl-C within 5 s stops anyway (exit status 130, code\n"
    "interrupted). The run holds its box until it ends, through the reboot.";

// The seconds here are plain text, while the flow gets its bounds from context.timings, so a
// changed bound has to be changed here by hand as well.
const char kBoundsHelp[] =
    "The configuration, and every image it names, is checked before any box\n"
    "is asked; one that cannot be used ends the run with exit status 4.\n"
    "After the package went out the run waits at most 60 s for the box's\n"
    "port to come back, 120 s for the box to be ready (after a special first\n"
    "stage) and 140 s for the box to finish its own upgrade; before packing,\n"
    "at most 60 s for another run packing into the same folder.";

const char kAllHelp[] =
    "--all upgrades every box found, all at the same time, each by a worker\n"
    "process of its own, so that one box's failure never stops another. A\n"
    "line per box as it ends (with --json one JSON object per line), then a\n"
    "summary; exit status 0 only when every box verified. A named port\n"
    "where no box answers gets a line, is listed in the summary, and makes\n"
    "the exit status 3 when no box failed.";

const char kWatchHelp[] =
    "--watch is station mode: it keeps looking for boxes and upgrades each\n"
    "one as it is plugged in, several at once, never the same box twice\n"
    "while it stays plugged in (a box is known by its serial number). Ctrl-C\n"
    "ends it once the running upgrades have finished, with the summary.\n"
    "Boxes plugged in and out are noticed at once; a box whose port went\n"
    "away before it took its package is upgraded again when it is back.";

// The condition for shipping records is the one run() tests: a database in the settings together
// with --all or --watch. A run for one box writes the file only.
const char kRecordHelp[] =
    "--record FILE appends one JSON line per box upgraded to FILE (time,\n"
    "port, model, serial, unit versions before and after, result, stage,\n"
    "code, seconds, the firmware set's fingerprint and the package's\n"
    "SHA-256, a UUID of its own and the station's name, [station] name= or\n"
    "the host name), written to the disk as each box ends. With --all and\n"
    "--watch and [records] database=URL in the settings, each line is then\n"
    "shipped to that PostgreSQL database from a thread of its own; the\n"
    "summary counts the records not yet in the database (see records).";

// The exit status is written out as a number here, while exit_status() returns the constant
// kFirmwareRefused; the two have to agree.
const char kFirmwareSetHelp[] =
    "Before anything is packed or sent, the firmware set (the configuration's\n"
    "folder) is checked: with a manifest.json it must be signed by a trusted\n"
    "key (keys/*.pub of the installation and of ~/.config/k7q2-upgrader/keys/,\n"
    "and --trust FILE), every file must be as signed, and the set must be for\n"
    "the model the box reports. A set without a manifest is refused when the\n"
    "settings say [security] require_signed=1 (as shipped), and upgraded with\n"
    "a warning when they say 0. A refused set ends at stage firmware with\n"
    "exit status 6; only the queries that tell the box's model were sent.";

// A version as the builder records it (1.2.0.7 as 1207), in the "V" form the
// scan shows; "-" for a unit that was not packed.
QString packed_version_text(qint32 number)
{
    if (number <= 0)
        return QStringLiteral("-");
    // Every decimal digit becomes a part of its own, so 1315 is split into 1, 3, 1, 5 and shown as
    // V1.3.1.5.
    QStringList digits;
    for (const QChar digit : QString::number(number))
        digits << digit;
    return QLatin1Char('V') + digits.join(QLatin1Char('.'));
}

// Reads the versions straight from the packer, so it has to be called while the engine that owns
// the packer still exists; the stage handler in watch() does so. Units that were not packed stay
// in the record as "-", which keeps the same fields in each result.
ResultRecord versions_of(const UpgradePackagePacker &packer)
{
    ResultRecord versions;
    versions.add(QStringLiteral("items"), packer.versions.item_count)
        .add(QStringLiteral("tx1"), packed_version_text(packer.versions.tx1))
        .add(QStringLiteral("tx2"), packed_version_text(packer.versions.tx2))
        .add(QStringLiteral("rx"), packed_version_text(packer.versions.rx))
        .add(QStringLiteral("box"), packed_version_text(packer.versions.box))
        .add(QStringLiteral("rtx"), packed_version_text(packer.versions.rtx));
    return versions;
}

void write_to_station(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Standard output to a pipe is buffered in blocks. Without the flush the station would get
    // stages and progress late and in bursts, perhaps only when the worker ends.
    std::fflush(stdout);
}

}

QString UpgradeBoxCommand::description() const
{
    QStringList paragraphs;
    // The order of this list is the order of the help text, with an empty line between paragraphs.
    // A new paragraph has to be added here to be shown.
    for (const char *paragraph : {kOneBoxHelp, kBoundsHelp, kAllHelp, kWatchHelp, kRecordHelp, kFirmwareSetHelp})
        paragraphs << QString::fromUtf8(paragraph);
    return paragraphs.join(QStringLiteral("\n\n"));
}

QStringList UpgradeBoxCommand::options() const
{
    return {QStringLiteral("port"),  QStringLiteral("config"), QStringLiteral("all"),
            QStringLiteral("watch"), QStringLiteral("record"), QStringLiteral("worker"),
            QStringLiteral("trust")};
}

QString UpgradeBoxCommand::stage_name(UpgradeFlow::Stage stage)
{
    return StageNames::name_of(stage);
}

int UpgradeBoxCommand::run(const CommandContext &context)
{
    LanguageTexts texts;
    // This comes first because the checks below read the same settings, and because the flow and
    // the scan for a box take their wording from texts.
    const QString settings_problem = ToolSettings::load_texts(texts);
    if (!settings_problem.isEmpty()) {
        context.results.print_failure(name(), QStringLiteral("settings"), QStringLiteral("missing"), settings_problem);
        return ExitStatus::kNoSettings;
    }
    // Only a path given by the user is a usage error when nothing is there. The shipped
    // configuration is left to the check below, which ends with kNoSettings instead.
    if (!context.config_path.isEmpty() && !QFileInfo::exists(context.config_path)) {
        context.results.print_usage_error(QStringLiteral("no upgrade configuration at %1").arg(context.config_path));
        return ExitStatus::kBadUsage;
    }
    const QString config = QFileInfo(context.config_path.isEmpty() ? UpgradeFlow::internal_upg_place()
                                                                   : context.config_path)
                               .absoluteFilePath();
    // Checked before any scan, so a configuration that cannot be used ends the run while every box
    // is still untouched. This covers --all and --watch too, since the station is started further
    // down.
    const UpgradeConfigCheck config_check(config, *Configs::get_instance());
    if (!config_check.is_fine()) {
        context.results.print_failure(name(), QStringLiteral("configuration"), QStringLiteral("refused"),
                                      config_check.problem_text() + QStringLiteral("; no box was asked"));
        return ExitStatus::kNoSettings;
    }
    const SigningRequirement requirement = SigningRequirement::read();
    if (!requirement.is_known()) {
        context.results.print_failure(name(), QStringLiteral("configuration"), QStringLiteral("refused"),
                                      requirement.problem_text() + QStringLiteral("; no box was asked"));
        return ExitStatus::kNoSettings;
    }
    RecordFile record;
    // Opened before any box is looked for: a record file that cannot be opened stops the run now,
    // not after a box was upgraded with nowhere to write its result. Without --record the object
    // stays closed and is passed on as null.
    if (!context.record_path.isEmpty() && !record.open(context.record_path)) {
        context.results.print_usage_error(record.error_text() + QStringLiteral("; nothing was done"));
        return ExitStatus::kBadUsage;
    }
    if (!record.set_aside_text().isEmpty())
        context.results.print_notice(name(), record.set_aside_text());

    const QString database = RecordsOutbox::database_of_settings();
    std::unique_ptr<RecordsOutbox> outbox;
    // A database in the settings matters only to a station. An upgrade of one box ignores it, and
    // so does not demand --record because of it.
    if (!database.isEmpty() && (context.all || context.watch)) {
        if (!record.is_open()) {
            context.results.print_usage_error(
                QStringLiteral("[records] database= ships the --record file: give --record FILE; nothing was done"));
            return ExitStatus::kBadUsage;
        }
        outbox = std::make_unique<RecordsOutbox>(database, RecordsOutbox::Pauses::of_settings());
    }
    if (context.all || context.watch) {
        UpgradeStation::Options options;
        // The station gets plain pointers to the outbox and the record file. Both are locals of
        // this function and outlive the station, a temporary that is gone once its run() has
        // returned. Either pointer may be null: no database, or no --record.
        options.outbox = outbox.get();
        options.named_ports = context.named_ports;
        options.watch = context.watch;
        options.worker_arguments = context.worker_arguments;
        options.record = record.is_open() ? &record : nullptr;
        options.quiet_word_msec = quiet_word_msec();
        return UpgradeStation(options, context.results, context.progress.output()).run();
    }
    return upgrade_first_box(context, texts, record.is_open() ? &record : nullptr);
}

int UpgradeBoxCommand::upgrade_first_box(const CommandContext &context, const LanguageTexts &texts,
                                         RecordFile *record)
{
    // A worker leaves Ctrl-C to its station.
    std::unique_ptr<UpgradeInterrupt> interrupt;
    // The pointer stays null in a worker, so the stage handler in watch() tests it before each
    // use.
    if (!context.worker)
        interrupt = std::make_unique<UpgradeInterrupt>(context, name());
    FirstBox box;
    // 0 means a box was found and the run goes on. Any other value is already the exit status, and
    // box must not be used then.
    if (const int status = box.find_or_report(context, name(), texts.op_msg_refresh_no_device))
        return status;
    announce(context, box);

    // Armed now, as the window arms it, so that its elapsed seconds count the whole run.
    TimeOut upgrade_timeout;
    upgrade_timeout.set_time_out_msec(1000);
    UpgradeFlow flow(texts, upgrade_timeout);
    // Timings, configuration, model and keys all have to be set before flow.run(), which works
    // with them.
    flow.set_timings(context.timings);
    if (!context.config_path.isEmpty())
        flow.set_upgrade_config(QFileInfo(context.config_path).absoluteFilePath());
    // The model comes from what the box itself answered to the scan, not from the settings, so
    // that the firmware set is checked against the box that will receive it.
    flow.set_box_model(model_of(box.probe.device_info()));
    flow.set_trusted_key_files(context.trusted_keys);
    TransferProgress transfer(context.progress);
    // Connected before run(), because the flow emits its stages while run() is working and returns
    // only the final verdict. A later connection would leave the captured versions and texts
    // empty.
    watch(flow, context, transfer, interrupt.get());
    QElapsedTimer clock;
    // Started after the scan, so the seconds reported cover the flow alone and not the search for
    // the box.
    clock.start();
    const bool verified = flow.run(box.entry(), box.codes());
    // The progress output is ended before report() prints, so that the result does not land in the
    // middle of it.
    context.progress.finish();
    return report(context, outcome_of(flow, box.probe, verified, transfer.box_failure_code(), clock), record);
}

void UpgradeBoxCommand::announce(const CommandContext &context, const FirstBox &box)
{
    // With a single box there was no choice to explain, so only the line below is shown.
    if (box.found > 1)
        context.progress.phase(QStringLiteral("%1 boxes answered; upgrading the first, on %2 (--port picks another, "
                                              "--all upgrades every box)")
                                   .arg(box.found)
                                   .arg(box.probe.port));
    context.progress.phase(QStringLiteral("upgrading %1").arg(box.entry()));
}

// Has to run after flow.run() has returned: it reads the flow's final verdicts and the members
// that the handlers of watch() filled on the way.
BoxOutcome UpgradeBoxCommand::outcome_of(const UpgradeFlow &flow, const PortProbe &probe, bool verified,
                                         int box_code, const QElapsedTimer &clock) const
{
    BoxOutcome outcome;
    outcome.box = probe;
    outcome.verified = verified;
    // Taken for failed runs as well, since the handler stores it at either end of the flow. It
    // stays empty when no engine existed at that moment.
    outcome.after_sn_reply = after_sn_reply;
    outcome.ended = QDateTime::currentDateTime();
    // Divided by 1000.0 and not 1000 to keep the fraction: 12500 ms becomes 12.5 s.
    outcome.seconds = clock.elapsed() / 1000.0;
    outcome.fingerprint = flow.firmware_verdict().fingerprint;
    outcome.package_sha256 = flow.package_sha256();
    if (verified) {
        outcome.ending = BoxOutcome::Ending::kVerified;
        outcome.packed_versions = packed_versions;
        outcome.package_path = package_path;
        outcome.message = final_text;
    } else {
        describe_failure(outcome, flow, box_code);
    }
    return outcome;
}

// Goes from the most specific cause to the general one: a refused firmware set, then a refused
// port, then the stage that failed. The first two have an ending and an exit status of their own.
// The last branch leaves outcome.ending as BoxOutcome initialises it.
void UpgradeBoxCommand::describe_failure(BoxOutcome &outcome, const UpgradeFlow &flow, int box_code) const
{
    // The box's code counts only while the flow was following the box's own upgrade, and 0 means
    // that none was reported. With code 7 at that stage the outcome carries 7; at any other stage
    // it carries the flow's failure code.
    const bool box_reported = flow.failed_stage() == UpgradeFlow::kFollowingBox && box_code != 0;
    if (flow.failed_stage() == UpgradeFlow::kFirmware) {
        outcome.ending = BoxOutcome::Ending::kFirmwareRefused;
        outcome.stage = QLatin1String(BoxOutcome::kFirmwareStage);
        outcome.code = flow.firmware_verdict().code_name();
        outcome.reason = flow.firmware_verdict().detail;
        outcome.help = FailureHelp::of_firmware(flow.firmware_verdict().code_name(),
                                                SigningKey::short_fingerprint(flow.firmware_verdict().fingerprint));
    } else if (flow.port_refusal().is_refused()) {
        outcome.ending = BoxOutcome::Ending::kPortRefused;
        outcome.stage = QStringLiteral("port");
        outcome.code = flow.port_refusal().code();
        outcome.reason = flow.port_refusal().text();
        outcome.help = FailureHelp::of_refusal(flow.port_refusal());
    } else {
        outcome.stage = stage_name(flow.failed_stage());
        outcome.code = box_reported ? box_code : flow.failure_code();
        outcome.reason = failure_reason(flow, box_code);
        outcome.help = failure_help(flow, outcome.box.port, box_reported);
    }
}

int UpgradeBoxCommand::report(const CommandContext &context, const BoxOutcome &outcome, RecordFile *record)
{
    const int status = exit_status(outcome);
    const QJsonObject json = outcome.record().to_json();
    // A worker's standard output belongs to the station, so it sends this one line and neither
    // prints results nor appends to a record file. The exit status still tells how the box ended.
    if (context.worker) {
        write_to_station(WorkerChannel::outcome_line(json));
        return status;
    }
    // A failed box gets its full record only in JSON mode; as text, the failure line below says it
    // all. In JSON mode a failure therefore gives both.
    if (outcome.verified || context.results.is_json())
        context.results.print(outcome.record());
    if (!outcome.verified)
        context.results.print_failure_line(name(), outcome.stage, outcome.code.toVariant().toString(), outcome.reason,
                                           outcome.help);
    // Appended for failed boxes as well as verified ones. When the write fails, kFailed replaces
    // the box's own status, so even a verified upgrade does not end with success if its record is
    // lacking.
    if (record && !record->append(ResultPrinter::with_schema(json))) {
        context.results.print_failure(name(), QStringLiteral("record"), QStringLiteral("write"),
                                      record->error_text());
        return ExitStatus::kFailed;
    }
    return status;
}

int UpgradeBoxCommand::exit_status(const BoxOutcome &outcome)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when an ending is added. Until it gets a case, such an ending counts as kFailed.
    switch (outcome.ending) {
    case BoxOutcome::Ending::kVerified:
        return ExitStatus::kSuccess;
    case BoxOutcome::Ending::kFirmwareRefused:
        return ExitStatus::kFirmwareRefused;
    case BoxOutcome::Ending::kPortRefused:
        return ExitStatus::kPortRefused;
    case BoxOutcome::Ending::kFailed:
        break;
    }
    return ExitStatus::kFailed;
}

void UpgradeBoxCommand::watch(UpgradeFlow &flow, const CommandContext &context, TransferProgress &transfer,
                              UpgradeInterrupt *interrupt)
{
    // The handlers have no receiver object: they run directly where the flow emits and stay
    // connected as long as the flow exists. What they capture by reference therefore has to live
    // for as long as the flow can emit.
    QObject::connect(&flow, &UpgradeFlow::stage_changed, [this, &flow, &context, &transfer,
                                                          interrupt](UpgradeFlow::Stage stage) {
        if (interrupt)
            interrupt->set_stage(stage, stage_name(stage));
        // The engine may be missing when the flow ends before it got that far, hence the test. The
        // reply is kept on failure too, while versions and package path are kept only on success.
        if ((stage == UpgradeFlow::kSucceeded || stage == UpgradeFlow::kFailed) && flow.engine())
            after_sn_reply = flow.engine()->reported_sn_reply();
        if (stage == UpgradeFlow::kSucceeded && flow.engine()) {
            packed_versions = versions_of(flow.engine()->package_builder());
            package_path = QFileInfo(flow.engine()->package_path()).absoluteFilePath();
        }
        // Each of these stages sends a package of its own, so the packet count starts again.
        // Otherwise, after a first package of 500 packets, the second would begin as if 500
        // packets of it had already gone.
        if (stage == UpgradeFlow::kBurning || stage == UpgradeFlow::kSecondStage)
            transfer.restart();
        context.progress.phase(stage_name(stage));
        if (context.worker)
            write_to_station(WorkerChannel::stage_line(stage_name(stage)));
    });
    QObject::connect(&flow, &UpgradeFlow::burn_progress, [this, &flow, &context, &transfer](BurnStage stage,
                                                                                             int value) {
        // Without an engine the size is 0, which limits the bytes shown to 0 as well.
        transfer.show(stage, value, flow.engine() ? flow.engine()->total_size() : 0);
        // For kUpgradeFailed the value is a failure code and must not reach the station as
        // progress. Repeated values are dropped, since the signal comes once per packet: 10, 10,
        // 11 gives two lines. last_progress starts at -1, so a first value of 0 is sent.
        if (context.worker && stage != BurnStage::kUpgradeFailed && value != last_progress) {
            last_progress = value;
            write_to_station(WorkerChannel::progress_line(value));
        }
    });
    QObject::connect(&flow, &UpgradeFlow::firmware_unchecked, [this, &flow]() {
        // Written to standard error, because standard output carries the results or, in a worker,
        // the lines for the station.
        std::fprintf(stderr, "k7q2tool %s: warning: %s\n", qPrintable(name()),
                     qPrintable(flow.firmware_verdict().detail));
    });
    // Only the latest text of each kind is kept. failure_reason() uses the detail text for a
    // failed burn, and outcome_of() uses the status text as the message of a verified run.
    QObject::connect(&flow, &UpgradeFlow::detail_text, [this](const QString &text) { last_detail_text = text; });
    QObject::connect(&flow, &UpgradeFlow::status_text, [this](const QString &text) { final_text = text; });
}

FailureHelp UpgradeBoxCommand::failure_help(const UpgradeFlow &flow, const QString &port, bool box_reported)
{
    const QString error = flow.port_error_text();
    // A port error text that is not empty is itself the sign of a port error; it goes in once as a
    // flag to choose the kind of failure and once as the wording.
    FailureHelp help = FailureHelp::of(
        FailureKind::kind_of_run(flow.failed_stage(), flow.failure_answer(), flow.link_error(), !error.isEmpty(),
                                 box_reported),
        port, error);
    help.cause = link_error_name(flow.link_error());
    return help;
}

QString UpgradeBoxCommand::failure_reason(const UpgradeFlow &flow, int box_failure_code) const
{
    // Refused firmware sets and refused ports do not get here, as describe_failure() words them
    // from their own verdicts. A stage without a case gives an empty reason.
    switch (flow.failed_stage()) {
    case UpgradeFlow::kBurning:
        // The package problem is added after the last detail text, separated by a colon, when the
        // flow has one; otherwise the detail text stands alone.
        if (!flow.package_problem_text().isEmpty())
            return QStringLiteral("%1: %2").arg(last_detail_text, flow.package_problem_text());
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
        // Having nothing to compare is also a failure, but worded apart from a mismatch: here the
        // versions are unknown, not different.
        if (flow.failure_answer() == UnitChecks::kNothingCompared)
            return QStringLiteral("no unit reported a version to compare with the package, so nothing is confirmed");
        return QStringLiteral("the units do not report the packed versions");
    default:
        return QString();
    }
}
