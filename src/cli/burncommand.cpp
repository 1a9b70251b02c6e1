/*
 * Sends one file as it is to the first box that answers and turns the outcome into printed output
 * and an exit status. run() checks the file, finds the box and hands both to send(), which drives
 * a DeviceUpgrade engine and shows its progress signals through the context's printer. A transfer
 * that fails goes through report_failure(), one that succeeds through print_sent(). Each step that
 * fails ends the command with its own status, so the later steps may rely on the earlier ones
 * having worked.
 */
#include "burncommand.h"

#include "exitstatus.h"
#include "firstbox.h"
#include "process/deviceupgrade.h"
#include "process/resulttext.h"
#include "process/transferfile.h"
#include "process/upgradeflow.h"
#include "progressprinter.h"
#include "resultprinter.h"
#include "process/resultrecord.h"
#include "transferprogress.h"

#include <QElapsedTimer>
#include <QFileInfo>

QString BurnCommand::description() const
{
    return QStringLiteral(
        "Sends FILE (a package or a firmware image) to the first box a scan\n"
        "finds, in acknowledged packets, and prints the result (\"sent\" when\n"
        "the box took the whole file) and the seconds it took. The box then\n"
        "handles the file on its own; nothing is verified.\n"
        "\n"
        "FILE must be a readable file of 1 to 16777215 bytes (under 16 MiB, the\n"
        "largest size the box can be told); a missing, unreadable, empty or\n"
        "larger file, or a folder, is refused with exit status 2 before any box\n"
        "is looked for. The file is read once, before the transfer starts.");
}

QString BurnCommand::result_text(EngineResult result, LinkError cause)
{
    return transfer_result_text(result, cause, ResultTexts::built_in());
}

int BurnCommand::run(const CommandContext &context)
{
    // first() needs a non-empty list; accepts() allows exactly one argument, and the dispatcher
    // asks it before run().
    const QFileInfo file(context.arguments.first());
    const TransferFile checked(file.filePath());
    if (!checked.is_fine()) {
        context.results.print_usage_error(QStringLiteral("burn: %1; nothing was sent").arg(checked.problem_text()));
        return ExitStatus::kBadUsage;
    }

    FirstBox box;
    // A status other than 0 ends the command here, so past this line box holds a box that
    // answered.
    if (const int status = box.find_or_report(context, name(), QStringLiteral("no box answered")))
        return status;
    context.progress.phase(QStringLiteral("%1 is not checked against a signed firmware set; it is sent as it is")
                               .arg(file.fileName()));
    context.progress.phase(QStringLiteral("sending %1 (%2 bytes) to %3").arg(file.fileName()).arg(file.size()).arg(box.entry()));
    return send(context, file, box);
}

int BurnCommand::send(const CommandContext &context, const QFileInfo &file, const FirstBox &box) const
{
    QElapsedTimer clock;
    // The clock starts before the frame list is built, so the seconds printed include preparing
    // the file, not only sending it.
    clock.start();
    DeviceUpgrade engine(box.entry(), UpgradeFlow::get_internal_upg_path());
    TransferProgress transfer(context.progress);
    // The lambda refers to two locals of this method, and the connection ends when engine is
    // destroyed. The total is asked for at each signal, because the connection is made before the
    // engine has been given the file.
    QObject::connect(&engine, &DeviceUpgrade::burn_progress, [&engine, &transfer](BurnStage stage, int value) {
        transfer.show(stage, value, engine.total_size());
    });
    const QString path = file.absoluteFilePath();
    // The frame list has to be built before sending; when that fails, send_data_to_box() is not
    // called and the result is kFileRefused.
    const EngineResult result =
        engine.init_upg_file_frame_list(path) ? engine.send_data_to_box(path) : EngineResult::kFileRefused;
    context.progress.finish();
    if (result != EngineResult::kSucceeded)
        return report_failure(context, engine, box, result);
    print_sent(context, file, box, clock.elapsed());
    return ExitStatus::kSuccess;
}

int BurnCommand::report_failure(const CommandContext &context, const DeviceUpgrade &engine, const FirstBox &box,
                                EngineResult result) const
{
    // A refused port is tested first because it has its own exit status and output; the transfer
    // result would report it as an ordinary failure.
    if (engine.port_refusal().is_refused()) {
        context.results.print_refusals(name(), {engine.port_refusal()});
        return ExitStatus::kPortRefused;
    }
    const LinkError cause = engine.transfer_link_error();
    context.results.print_failure(name(), QStringLiteral("transfer"), QString::number(code_of(result)),
                                  result_text(result, cause),
                                  FailureHelp::of_transfer(result, cause, box.probe.port, engine.port_error_text()));
    return ExitStatus::kFailed;
}

void BurnCommand::print_sent(const CommandContext &context, const QFileInfo &file, const FirstBox &box,
                             qint64 elapsed_msec)
{
    ResultRecord record;
    // Seconds are rounded to one decimal: 12345 ms / 100.0 is 123.45, qRound gives 123, and the
    // record says 12.3.
    record.add(QStringLiteral("result"), QStringLiteral("sent"))
        .add(QStringLiteral("file"), file.absoluteFilePath())
        .add(QStringLiteral("bytes"), double(file.size()))
        .add(QStringLiteral("checked"), false)
        .add(QStringLiteral("device"), box.entry())
        .add(QStringLiteral("seconds"), qRound(elapsed_msec / 100.0) / 10.0);
    context.results.print(record);
}
