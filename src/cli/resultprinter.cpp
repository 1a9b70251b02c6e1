#include "resultprinter.h"

#include "resultrecord.h"
#include "utilities/portrefusal.h"

#include <QJsonDocument>

ResultPrinter::ResultPrinter(bool json, FILE *out, FILE *err) : json(json), out(out), err(err)
{
}

void ResultPrinter::print(const ResultRecord &record)
{
    if (json)
        write(out, QString::fromUtf8(QJsonDocument(record.to_json()).toJson(QJsonDocument::Indented)));
    else
        write(out, record.to_text().join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void ResultPrinter::print_line(const QString &text)
{
    write(out, text + QLatin1Char('\n'));
}

// One line a script can match: "k7q2tool upgrade: failed at burning, code -5: <reason>".
void ResultPrinter::print_failure(const QString &command, const QString &stage, const QString &code,
                                  const QString &reason)
{
    QString line = QStringLiteral("k7q2tool %1: failed at %2, code %3").arg(command, stage, code);
    if (!reason.isEmpty())
        line += QStringLiteral(": ") + reason.simplified();
    write(err, line + QLatin1Char('\n'));
}

void ResultPrinter::print_refusals(const QString &command, const QList<PortRefusal> &refusals)
{
    for (const PortRefusal &refusal : refusals)
        print_failure(command, QStringLiteral("port"), refusal.code(), refusal.text());
}

void ResultPrinter::print_usage_error(const QString &text)
{
    write(err, QStringLiteral("k7q2tool: %1\n").arg(text));
}

void ResultPrinter::write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
