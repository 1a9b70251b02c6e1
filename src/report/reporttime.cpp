/*
 * Reads the bounds of a report's range from text and writes hours and the time zone as a report
 * shows them, relying on the system's local zone.
 */
#include "reporttime.h"

#include <QDate>

namespace ReportTime {

QDateTime parse(const QString &text, QString *problem)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QDateTime();
    // Qt reads the date at the start of a longer text too: a date alone is ten characters.
    const QDate day = trimmed.size() == 10 ? QDate::fromString(trimmed, Qt::ISODate) : QDate();
    // A date alone means local midnight at the start of that day.
    if (day.isValid())
        return QDateTime(day, QTime(0, 0));
    QString iso = trimmed;
    // Only a space right after the ten characters of the date becomes the T of ISO 8601.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    const QDateTime time = QDateTime::fromString(iso, Qt::ISODate);
    if (!time.isValid())
        *problem = QStringLiteral("not a date or time: %1 (for example 2026-12-16 or 2026-12-16T08:00)").arg(text);
    return time;
}

QString local_hour(const QDateTime &utc_hour)
{
    return utc_hour.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString zone_label()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    // The sign is taken off first, so the remainder cannot be negative: -12600 seconds give 210
    // minutes, shown as UTC-03:30.
    const int minutes = qAbs(offset) / 60;
    return QStringLiteral("UTC%1%2:%3 (%4)")
        .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .arg(now.timeZoneAbbreviation());
}

}
