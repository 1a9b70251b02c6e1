#include "dailyyield.h"

#include <QFile>
#include <QJsonDocument>

DailyYield DailyYield::of_file(const QString &path)
{
    DailyYield yield;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return yield;
    while (!file.atEnd()) {
        const QJsonObject record = QJsonDocument::fromJson(file.readLine()).object();
        if (record.contains(QStringLiteral("result")))
            yield.add(record);
    }
    return yield;
}

void DailyYield::add(const QJsonObject &record)
{
    const bool passed = record.value(QStringLiteral("result")).toString() == QLatin1String("verified");
    if (passed)
        ++passes;
    else
        ++failures;
    const QString key = box_key(record);
    if (!first_pass.contains(key))
        first_pass.insert(key, passed);
}

double DailyYield::first_pass_yield() const
{
    if (first_pass.isEmpty())
        return -1;
    int first_time = 0;
    for (const bool passed : first_pass)
        first_time += passed ? 1 : 0;
    return 100.0 * first_time / double(first_pass.size());
}

QString DailyYield::box_key(const QJsonObject &record)
{
    const QString serial = record.value(QStringLiteral("serial")).toString();
    return serial.isEmpty() ? QStringLiteral("port:") + record.value(QStringLiteral("port")).toString()
                            : QStringLiteral("serial:") + serial;
}
