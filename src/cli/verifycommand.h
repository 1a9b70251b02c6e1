#ifndef VERIFYCOMMAND_H
#define VERIFYCOMMAND_H

#include "toolcommand.h"

// Checks a firmware set as a station does before it packs from it, without
// a box: the signer, the manifest and every file.
class VerifyCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("verify"); }
    QString synopsis() const override { return QStringLiteral("FOLDER"); }
    QString description() const override;
    QStringList options() const override { return {QStringLiteral("trust")}; }
    bool accepts(const QStringList &arguments) const override { return arguments.size() == 1; }
    int run(const CommandContext &context) override;
};

#endif
