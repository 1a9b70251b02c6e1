#ifndef REPORTTIME_H
#define REPORTTIME_H

#include <QDateTime>
#include <QString>

// Times as a report reads and shows them: ranges given in the user's own
// time zone unless they name an offset, hours shown in it and labelled.
namespace ReportTime {

// "2026-12-16", "2026-12-16T08:00", "2026-12-16 08:00:30" or any of them
// with "Z" or an offset. An empty text is an open bound (an invalid time);
// a text that is none of these sets *problem.
QDateTime parse(const QString &text, QString *problem);
// The beginning of an hour given in UTC, as local "yyyy-MM-dd HH:mm".
QString local_hour(const QDateTime &utc_hour);
// The user's zone now, as "UTC+01:00 (CET)".
QString zone_label();

}

#endif
