/*
 * Declares the command that lists serial ports; it takes no arguments of its own, and ports are
 * named through the port option instead.
 */
#ifndef PORTSCOMMAND_H
#define PORTSCOMMAND_H

#include "toolcommand.h"

// Lists the ports a scan would probe.
class PortsCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("ports"); }
    QString synopsis() const override { return QString(); }
    QString description() const override;
    QStringList options() const override { return {QStringLiteral("port")}; }
    bool accepts(const QStringList &arguments) const override { return arguments.isEmpty(); }
    int run(const CommandContext &context) override;
};

#endif
