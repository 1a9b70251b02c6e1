#ifndef UDEVRULECOMMAND_H
#define UDEVRULECOMMAND_H

#include "toolcommand.h"

// Prints the udev rule that lets this user open the box's USB serial adapter,
// with the commands that install and load it.
class UdevRuleCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("udev-rule"); }
    QString synopsis() const override { return QString(); }
    QString description() const override;
    QStringList options() const override { return {QStringLiteral("port")}; }
    bool accepts(const QStringList &arguments) const override { return arguments.isEmpty(); }
    int run(const CommandContext &context) override;

private:
    // The port the rule is for: the one named, else the first box's, else the
    // first port this user may not open; empty (with the failure printed and
    // `status` set) when there is none.
    QString chosen_port(const CommandContext &context, int &status) const;
};

#endif
