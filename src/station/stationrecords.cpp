/*
 * Writes attempts and notices as JSON lines into a file chosen by the local date at the moment of
 * writing. Notices go through the same append() as attempts, so both get the schema number and
 * both report failure by false and a text kept for error_text().
 */
#include "stationrecords.h"

#include "process/recordfile.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>

StationRecords::StationRecords(const QString &folder) : place(QDir::cleanPath(folder)) {}

QString StationRecords::file_of(const QDate &day) const
{
    return place + QLatin1Char('/') + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".jsonl");
}

bool StationRecords::append(const QJsonObject &outcome)
{
    if (!QDir().mkpath(place)) {
        error = QStringLiteral("cannot make the folder %1").arg(place);
        return false;
    }
    QJsonObject record = outcome;
    record.insert(QStringLiteral("schema"), kSchema);
    RecordFile file;
    // Asked once and kept, so that written_file() still names the file of this line after
    // midnight.
    last_file = today_file();
    if (file.open(last_file) && file.append(record))
        return true;
    error = file.error_text();
    return false;
}

bool StationRecords::append_beyond_slots(const QStringList &ports, int slot_count)
{
    const QDateTime now = QDateTime::currentDateTime();
    return append(QJsonObject{{QStringLiteral("notice"), QStringLiteral("beyond_slots")},
                              {QStringLiteral("ports"), QJsonArray::fromStringList(ports)},
                              {QStringLiteral("slots"), slot_count},
                              {QStringLiteral("time"), now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate)}});
}
