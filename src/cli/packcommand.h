/*
 * Declares the command that packs images into a package; its arguments come in pairs, and the last
 * pair is the package's name and version.
 */
#ifndef PACKCOMMAND_H
#define PACKCOMMAND_H

#include "toolcommand.h"

// Builds an upgrade package from image and version pairs.
class PackCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("pack"); }
    QString synopsis() const override { return QStringLiteral("PATH VER [PATH VER ...] NAME VER"); }
    QString description() const override;
    bool accepts(const QStringList &arguments) const override;
    int run(const CommandContext &context) override;
};

#endif
