#ifndef KEYGENCOMMAND_H
#define KEYGENCOMMAND_H

#include "toolcommand.h"

// Makes a maker's signing key: the private key (PEM, readable by its owner
// only) and its public twin beside it, KEYFILE.pub, for the stations.
class KeygenCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("keygen"); }
    QString synopsis() const override { return QStringLiteral("KEYFILE"); }
    QString description() const override;
    bool accepts(const QStringList &arguments) const override { return arguments.size() == 1; }
    int run(const CommandContext &context) override;

private:
    static bool write_private(const QString &path, const QByteArray &pem, QString &problem);
};

#endif
