#ifndef BURNCOMMAND_H
#define BURNCOMMAND_H

#include "process/communication.h"
#include "process/engineresults.h"
#include "toolcommand.h"

class DeviceUpgrade;
class QFileInfo;
struct FirstBox;

// Sends one ready-made file straight to the first box found, as the direct
// burn dialog does: no package is built and the box is not followed.
class BurnCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("burn"); }
    QString synopsis() const override { return QStringLiteral("FILE"); }
    QString description() const override;
    QStringList options() const override { return {QStringLiteral("port")}; }
    bool accepts(const QStringList &arguments) const override { return arguments.size() == 1; }
    int run(const CommandContext &context) override;

    // The burn-result text for a transfer result: entry -result of the
    // table, or the generic failure text and the number for any other value.
    static QString result_text(EngineResult result, LinkError cause);

private:
    int send(const CommandContext &context, const QFileInfo &file, const FirstBox &box) const;
    int report_failure(const CommandContext &context, const DeviceUpgrade &engine, const FirstBox &box,
                       EngineResult result) const;
    static void print_sent(const CommandContext &context, const QFileInfo &file, const FirstBox &box,
                           qint64 elapsed_msec);
};

#endif
