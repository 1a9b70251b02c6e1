/*
 * Writes what a command has to say to two streams: results to the output stream, as text or as
 * JSON, and failures and notices to the error stream as lines. In JSON mode a failure goes to
 * both, as an object for scripts and as the usual line. Text passes through write() and objects
 * through write_json(), which adds the schema number. The json flag is fixed at construction,
 * while the command name used for usage errors is set later.
 */
#include "resultprinter.h"

#include "process/resultrecord.h"
#include "utilities/portrefusal.h"
#include "utilities/terminaltext.h"

#include <QJsonArray>
#include <QJsonDocument>

// The streams are borrowed: nothing here closes them, so they must outlive the printer.
ResultPrinter::ResultPrinter(bool json, FILE *out, FILE *err) : json(json), out(out), err(err)
{
}

void ResultPrinter::print(const ResultRecord &record)
{
    if (json) {
        write_json(record.to_json());
        return;
    }
    // Each line is escaped by itself and joined afterwards, so the line breaks between them don't
    // go through the escaping.
    QStringList lines;
    for (const QString &line : record.to_text())
        lines << TerminalText::escaped(line);
    write(out, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Doesn't look at the JSON flag; a caller asks is_json() first, as ReportCommand does, or text
// would land among the objects.
void ResultPrinter::print_line(const QString &text)
{
    write(out, TerminalText::escaped(text) + QLatin1Char('\n'));
}

// Neither escapes nor adds a line break, so the caller brings its own and must not pass text that
// came from a device or a file.
void ResultPrinter::print_text(const QString &text)
{
    write(out, text);
}

void ResultPrinter::print_json_line(const QJsonObject &object)
{
    write_json(object);
}

void ResultPrinter::print_failure(const QString &command, const QString &stage, const QString &code,
                                  const QString &reason, const FailureHelp &help)
{
    if (json) {
        // simplified() folds line breaks and runs of spaces into one space, so a reason of several
        // lines, such as a database may give, reads as one.
        const QJsonObject failure{{QStringLiteral("result"), QStringLiteral("failed")},
                                  {QStringLiteral("command"), command},
                                  {QStringLiteral("stage"), stage},
                                  {QStringLiteral("code"), code_value(code)},
                                  {QStringLiteral("reason"), reason.simplified()}};
        write_json(help.added_to(failure));
    }
    print_failure_line(command, stage, code, reason, help);
}

// One line a script can match: "k7q2tool upgrade: failed at burning, code -5: <reason>".
void ResultPrinter::print_failure_line(const QString &command, const QString &stage, const QString &code,
                                       const QString &reason, const FailureHelp &help)
{
    QString line = QStringLiteral("k7q2tool %1: failed at %2, code %3").arg(command, stage, code);
    if (!reason.isEmpty())
        line += QStringLiteral(": ") + reason.simplified();
    if (!help.port_error.isEmpty())
        line += QStringLiteral("; ") + help.port_error;
    // The line is escaped before its line break is added, and the hint likewise, so only the
    // breaks put in here end a line. Both leave in one write.
    line = TerminalText::escaped(line) + QLatin1Char('\n');
    if (!help.hint.isEmpty())
        line += QStringLiteral("Hint: ") + TerminalText::escaped(help.hint) + QLatin1Char('\n');
    write(err, line);
}

void ResultPrinter::print_refusals(const QString &command, const QList<PortRefusal> &refusals)
{
    if (refusals.isEmpty())
        return;
    if (json) {
        QJsonArray refused_ports;
        for (const ResultRecord &record : refusal_records(refusals))
            refused_ports.append(record.to_json());
        // The object has room for one code and one reason, so the first refusal gives them along
        // with its help; "refused_ports" lists all of them. The check for an empty list above is
        // what allows first().
        const PortRefusal &first = refusals.first();
        const QJsonObject failure{{QStringLiteral("result"), QStringLiteral("failed")},
                                  {QStringLiteral("command"), command},
                                  {QStringLiteral("stage"), QStringLiteral("port")},
                                  {QStringLiteral("code"), first.code()},
                                  {QStringLiteral("reason"), first.text()},
                                  {QStringLiteral("refused_ports"), refused_ports}};
        write_json(FailureHelp::of_refusal(first).added_to(failure));
    }
    for (const PortRefusal &refusal : refusals)
        print_failure_line(command, QStringLiteral("port"), refusal.code(), refusal.text(),
                           FailureHelp::of_refusal(refusal));
}

QList<ResultRecord> ResultPrinter::refusal_records(const QList<PortRefusal> &refusals)
{
    QList<ResultRecord> records;
    for (const PortRefusal &refusal : refusals) {
        ResultRecord port;
        // The keys differ from those of a failure object: "reason" holds the short code here, and
        // the full text is under "remedy".
        port.add(QStringLiteral("port"), refusal.port())
            .add(QStringLiteral("reason"), refusal.code())
            .add(QStringLiteral("remedy"), refusal.text());
        records << port;
    }
    return records;
}

void ResultPrinter::print_notice(const QString &command, const QString &text)
{
    write(err, QStringLiteral("k7q2tool %1: %2\n").arg(command, TerminalText::escaped(text)));
}

void ResultPrinter::print_usage_error(const QString &text)
{
    // The command is the one given to set_command(), so that must be called before for the object
    // to name it.
    if (json) {
        write_json({{QStringLiteral("result"), QStringLiteral("failed")},
                    {QStringLiteral("command"), command},
                    {QStringLiteral("stage"), QStringLiteral("command-line")},
                    {QStringLiteral("code"), QStringLiteral("usage")},
                    {QStringLiteral("reason"), text}});
    }
    write(err, QStringLiteral("k7q2tool: %1\n").arg(TerminalText::escaped(text)));
}

// JSON Lines: one compact object per line, always UTF-8 as JSON must be.
void ResultPrinter::write_json(const QJsonObject &object)
{
    // The bytes go out directly, not through write(), which puts text into the terminal's
    // encoding.
    const QByteArray line = QJsonDocument(with_schema(object)).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), out);
    // Output to a pipe is normally buffered in blocks; the flush lets a reader have each object as
    // soon as it is printed.
    std::fflush(out);
}

void ResultPrinter::write(FILE *stream, const QString &text)
{
    TerminalText::write(stream, text);
}

QJsonObject ResultPrinter::with_schema(QJsonObject object)
{
    // Works on its own copy, so the caller's object stays unchanged. A "schema" already in it is
    // replaced.
    object.insert(QStringLiteral("schema"), kSchema);
    return object;
}

QJsonValue ResultPrinter::code_value(const QString &code)
{
    // The whole text must be a number that fits an int: "-5" becomes -5, while "no-box", an empty
    // text and "3000000000" stay text.
    bool number = false;
    const int value = code.toInt(&number);
    return number ? QJsonValue(value) : QJsonValue(code);
}
