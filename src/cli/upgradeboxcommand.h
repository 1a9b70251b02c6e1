#ifndef UPGRADEBOXCOMMAND_H
#define UPGRADEBOXCOMMAND_H

#include "process/upgradeflow.h"
#include "resultrecord.h"
#include "toolcommand.h"

class TransferProgress;

// The window's upgrade, without the window: the first box found goes through
// the same UpgradeFlow, and what it reports is printed.
class UpgradeBoxCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("upgrade"); }
    QString synopsis() const override { return QString(); }
    QString description() const override;
    bool takes_json() const override { return true; }
    bool takes_config() const override { return true; }
    bool accepts(const QStringList &arguments) const override { return arguments.isEmpty(); }
    int run(const CommandContext &context) override;

    static QString stage_name(UpgradeFlow::Stage stage);

private:
    void watch(UpgradeFlow &flow, const CommandContext &context, TransferProgress &transfer);
    QString failure_reason(const UpgradeFlow &flow, int box_failure_code) const;

    // Captured while the engine still exists, just before the flow ends.
    ResultRecord packed_versions;
    QString package_path;
    QString last_detail_text;   // after a failed burn: its reason and the seconds taken
    QString final_text;
};

#endif
