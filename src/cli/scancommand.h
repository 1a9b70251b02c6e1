#ifndef SCANCOMMAND_H
#define SCANCOMMAND_H

#include "toolcommand.h"

// Probes every port for boxes and prints what each one reports.
class ScanCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("scan"); }
    QString synopsis() const override { return QString(); }
    QString description() const override;
    QStringList options() const override { return {QStringLiteral("port")}; }
    bool accepts(const QStringList &arguments) const override { return arguments.isEmpty(); }
    int run(const CommandContext &context) override;
};

#endif
