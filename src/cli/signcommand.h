#ifndef SIGNCOMMAND_H
#define SIGNCOMMAND_H

#include "firmware/firmwareset.h"
#include "toolcommand.h"

// Signs a firmware set: writes its manifest.json and manifest.json.sig.
class SignCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("sign"); }
    QString synopsis() const override { return QStringLiteral("FOLDER"); }
    QString description() const override;
    QStringList options() const override
    {
        return {QStringLiteral("key"), QStringLiteral("model"), QStringLiteral("security-version"),
                QStringLiteral("expires")};
    }
    bool accepts(const QStringList &arguments) const override { return arguments.size() == 1; }
    int run(const CommandContext &context) override;

    // The set's configuration file: the one "*_upg.ini" of the folder, else
    // its one "*.ini"; empty when there is none or more than one.
    static QString config_of(const QString &folder);

private:
    int sign(const CommandContext &context, const FirmwareSet &set, const SigningKey &key,
             const FirmwareSet::Signing &signing) const;
};

#endif
