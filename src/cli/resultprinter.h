#ifndef RESULTPRINTER_H
#define RESULTPRINTER_H

#include "process/failurehelp.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <cstdio>

class PortRefusal;
class ResultRecord;

// Where the command's outcome goes: the result on standard output (text or
// JSON), and the single failure line on standard error that names the command,
// the stage and the code. Every JSON object printed carries "schema": 1, the
// version of its layout; a script can rely on the fields of one schema.
class ResultPrinter
{
public:
    static constexpr int kSchema = 1;

    explicit ResultPrinter(bool json, FILE *out = stdout, FILE *err = stderr);

    bool is_json() const { return json; }
    // The command a usage failure belongs to, as given on the command line.
    void set_command(const QString &name) { command = name; }
    void print(const ResultRecord &record);
    void print_line(const QString &text);
    // Text as it is (a help text), in the terminal's encoding.
    void print_text(const QString &text);
    // One JSON object on one line.
    void print_json_line(const QJsonObject &object);
    // The failure line on standard error; with --json also the failure as a
    // JSON object on standard output (result, command, stage, code, reason,
    // and port_error and hint where there are any).
    void print_failure(const QString &command, const QString &stage, const QString &code, const QString &reason,
                       const FailureHelp &help = {});
    // One failure line at stage "port" for each port another program held or
    // this user may not open: "k7q2tool scan: failed at port, code held: ...",
    // each with its port's words and hint; with --json one failure object
    // listing them under "refused_ports".
    void print_refusals(const QString &command, const QList<PortRefusal> &refusals);
    // Only the line on standard error, for a failure whose JSON object the
    // command prints itself: the line, the port's words appended to it, and
    // the hint on a line of its own after it.
    void print_failure_line(const QString &command, const QString &stage, const QString &code, const QString &reason,
                            const FailureHelp &help = {});
    // Something the operator should know that stops nothing, on standard
    // error: "k7q2tool <command>: <text>".
    void print_notice(const QString &command, const QString &text);
    // A command line that cannot be run; with --json also as a JSON object
    // (command, stage "command-line", code "usage").
    void print_usage_error(const QString &text);

    // Each refused port as "port", "reason" ("held" or "forbidden") and "remedy".
    static QList<ResultRecord> refusal_records(const QList<PortRefusal> &refusals);
    // The object with "schema" added.
    static QJsonObject with_schema(QJsonObject object);
    // A code as JSON: a number when it is one ("-5"), else the text ("no-box").
    static QJsonValue code_value(const QString &code);

private:
    static void write(FILE *stream, const QString &text);
    void write_json(const QJsonObject &object);

    bool json;
    QString command;
    FILE *out;
    FILE *err;
};

#endif
