#ifndef UPGRADEBOXCOMMAND_H
#define UPGRADEBOXCOMMAND_H

#include "process/failurehelp.h"
#include "process/upgradeflow.h"
#include "process/resultrecord.h"
#include "toolcommand.h"

class LanguageTexts;
struct PortProbe;
class QElapsedTimer;
class RecordFile;
class TransferProgress;
class UpgradeInterrupt;
struct BoxOutcome;
struct FirstBox;

// The window's upgrade, without the window: the first box found goes through
// the same UpgradeFlow, and what it reports is printed. With --all or --watch
// the boxes go to an UpgradeStation, whose workers each run this command for
// one box (--worker) and report to it instead of printing.
class UpgradeBoxCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("upgrade"); }
    QString synopsis() const override { return QString(); }
    QString description() const override;
    QStringList options() const override;
    bool accepts(const QStringList &arguments) const override { return arguments.isEmpty(); }
    int run(const CommandContext &context) override;

    static QString stage_name(UpgradeFlow::Stage stage);

private:
    int upgrade_first_box(const CommandContext &context, const LanguageTexts &texts, RecordFile *record);
    static void announce(const CommandContext &context, const FirstBox &box);
    BoxOutcome outcome_of(const UpgradeFlow &flow, const PortProbe &probe, bool verified, int box_code,
                          const QElapsedTimer &clock) const;
    void describe_failure(BoxOutcome &outcome, const UpgradeFlow &flow, int box_code) const;
    int report(const CommandContext &context, const BoxOutcome &outcome, RecordFile *record);
    static int exit_status(const BoxOutcome &outcome);
    void watch(UpgradeFlow &flow, const CommandContext &context, TransferProgress &transfer,
               UpgradeInterrupt *interrupt);
    QString failure_reason(const UpgradeFlow &flow, int box_failure_code) const;
    static FailureHelp failure_help(const UpgradeFlow &flow, const QString &port, bool box_reported);

    // Captured while the engine still exists, just before the flow ends.
    ResultRecord packed_versions;
    QString package_path;
    QByteArray after_sn_reply;
    QString last_detail_text;   // after a failed burn: its reason and the seconds taken
    QString final_text;
    int last_progress = -1;
};

#endif
