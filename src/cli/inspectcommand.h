/*
 * Declares the command that inspects one package: exactly one argument is accepted, and trust is
 * the only option it names.
 */
#ifndef INSPECTCOMMAND_H
#define INSPECTCOMMAND_H

#include "toolcommand.h"

class ResultRecord;
class UpgradePackageReader;

// Prints the header and items of a package and checks every item's XOR.
class InspectCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("inspect"); }
    QString synopsis() const override { return QStringLiteral("PKG"); }
    QStringList options() const override { return {QStringLiteral("trust")}; }
    QString description() const override;
    bool accepts(const QStringList &arguments) const override { return arguments.size() == 1; }
    int run(const CommandContext &context) override;

private:
    // The record comes by plain reference, so it may come back changed; the command and the reader
    // are taken as const.
    void report_damage(const CommandContext &context, const UpgradePackageReader &reader, ResultRecord &record) const;
};

#endif
