#ifndef TRACECOMMAND_H
#define TRACECOMMAND_H

#include "toolcommand.h"

// Every attempt the plant's records database holds for one box, oldest
// first: when, where, how it ended and with which firmware.
class TraceCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("trace"); }
    QString synopsis() const override { return QStringLiteral("SERIAL"); }
    QString description() const override;
    QStringList options() const override { return {QStringLiteral("database")}; }
    bool accepts(const QStringList &arguments) const override { return arguments.size() == 1; }
    int run(const CommandContext &context) override;
};

#endif
