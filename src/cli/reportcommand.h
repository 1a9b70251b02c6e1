#ifndef REPORTCOMMAND_H
#define REPORTCOMMAND_H

#include "toolcommand.h"

#include <QJsonArray>

class DatabaseReport;
class YieldReport;

// What record files say: attempts, boxes, yields, times, attempts and
// failures per hour, failures by kind; as text, JSON, CSV or an HTML page.
class ReportCommand : public ToolCommand
{
public:
    QString name() const override { return QStringLiteral("report"); }
    QString synopsis() const override { return QStringLiteral("[FILE...]"); }
    QString description() const override;
    QStringList options() const override;
    // Files or --database: told apart in run(), which knows the options.
    bool accepts(const QStringList &) const override { return true; }
    int run(const CommandContext &context) override;

    // The files named, with every *.jsonl of a folder named, in the order of
    // their names; empty, with *problem set, when one is not there.
    static QStringList record_files(const QStringList &paths, QString *problem);

private:
    static void print_text(const CommandContext &context, const YieldReport &report);
    static void print_stations(const CommandContext &context, const DatabaseReport &stations);
    int read_files(const CommandContext &context, const QStringList &files, YieldReport &report);
    int ask_database(const CommandContext &context, DatabaseReport &stations, YieldReport &report);
    static QJsonArray stations_json(const DatabaseReport &stations);
    static QString write_files(const CommandContext &context, const YieldReport &report);
};

#endif
