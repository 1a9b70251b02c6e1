#ifndef RECORDSCOMMAND_H
#define RECORDSCOMMAND_H

#include "toolcommand.h"

class RecordsDatabase;

// A plant's records database: `records init` makes or updates its tables,
// `records push FILE...` ships day files into it (a station that was away
// from the network, a USB stick), each record once however often it runs.
class RecordsCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("records"); }
    QString synopsis() const override { return QStringLiteral("init|push [FILE...]"); }
    QString description() const override;
    QStringList options() const override { return {QStringLiteral("database")}; }
    bool accepts(const QStringList &arguments) const override;
    int run(const CommandContext &context) override;

private:
    int init(const CommandContext &context, RecordsDatabase &database);
    int push(const CommandContext &context, RecordsDatabase &database, const QStringList &files);
    int database_failure(const CommandContext &context, const QString &code, const QString &reason);
};

#endif
