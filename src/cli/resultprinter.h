#ifndef RESULTPRINTER_H
#define RESULTPRINTER_H

#include <QList>
#include <QString>
#include <cstdio>

class PortRefusal;
class ResultRecord;

// Where the command's outcome goes: the result on standard output (text or
// JSON), and the single failure line on standard error that names the command,
// the stage and the code.
class ResultPrinter
{
public:
    explicit ResultPrinter(bool json, FILE *out = stdout, FILE *err = stderr);

    bool is_json() const { return json; }
    void print(const ResultRecord &record);
    void print_line(const QString &text);
    void print_failure(const QString &command, const QString &stage, const QString &code, const QString &reason);
    // One failure line at stage "port" for each port another program held or
    // this user may not open: "k7q2tool scan: failed at port, code held: ...".
    void print_refusals(const QString &command, const QList<PortRefusal> &refusals);
    void print_usage_error(const QString &text);

private:
    static void write(FILE *stream, const QString &text);

    bool json;
    FILE *out;
    FILE *err;
};

#endif
