#ifndef REPORTCOMMAND_H
#define REPORTCOMMAND_H

#include "toolcommand.h"

class YieldReport;

// What record files say: attempts, boxes, yields, times, attempts and
// failures per hour, failures by kind; as text, JSON, CSV or an HTML page.
class ReportCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("report"); }
    QString synopsis() const override { return QStringLiteral("FILE..."); }
    QString description() const override;
    QStringList options() const override;
    bool accepts(const QStringList &arguments) const override { return !arguments.isEmpty(); }
    int run(const CommandContext &context) override;

private:
    static QStringList record_files(const QStringList &paths, QString *problem);
    static void print_text(const CommandContext &context, const YieldReport &report);
    static QString write_files(const CommandContext &context, const YieldReport &report);
};

#endif
