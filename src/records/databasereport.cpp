/*
 * Turns a time range and a list of stations into one WHERE clause with bound parameters, then has
 * the database count the yield report in four questions over that same choice of attempts. fill()
 * runs the questions in order, and each goes through ask(), which binds the same parameter list,
 * so a $1 or $2 in the clause means the same value in each of them. The box counts must come
 * before the station counts, which read them from station_boxes. The first question that fails
 * ends the run, and the caller's report is changed only after all four have succeeded.
 */
#include "databasereport.h"

#include "recordsdatabase.h"

namespace {

// The attempts a report counts: WHERE names only the bounds given, so that
// the planner sees plain conditions it may answer from an index.
const char kChosen[] =
    "(SELECT *, CASE WHEN serial = '' THEN 'port:' || port ELSE 'serial:' || serial END AS box, "
    "result = 'verified' AS passed FROM upgrade_records%1) AS chosen";

// Per box and station, sorted once: its first attempt (the earliest; by id
// when two share a time), whether that passed, and whether any did; then per
// box the same over its stations (whole = true), and per station its boxes.
const char kBoxes[] =
    "WITH per AS (SELECT DISTINCT ON (box, station) box, station, time AS first_time, id AS first_id, "
    "passed AS first_passed, bool_or(passed) OVER (PARTITION BY box, station) AS ever_passed "
    "FROM %1 ORDER BY box, station, time, id) "
    "SELECT true, '', count(*), count(*) FILTER (WHERE first_passed), count(*) FILTER (WHERE ever_passed) FROM "
    "(SELECT DISTINCT ON (box) first_passed, bool_or(ever_passed) OVER (PARTITION BY box) AS ever_passed "
    "FROM per ORDER BY box, first_time, first_id) AS boxes "
    "UNION ALL SELECT false, station, count(*), count(*) FILTER (WHERE first_passed), "
    "count(*) FILTER (WHERE ever_passed) FROM per GROUP BY station";

// The text ends in Z, as in 2024-03-01T08:00:00.000Z, so the cast to timestamptz does not depend
// on the time zone of the database session. An invalid time gives a null array, which would be
// bound as SQL NULL.
QByteArray bound(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs).toUtf8() : QByteArray();
}

// Writes the list as a PostgreSQL array literal. With every element in quotes, a comma, a brace, a
// space or the word NULL in a station's name stays plain text.
QByteArray text_array(const QStringList &texts)
{
    QStringList quoted;
    // Each text is copied because replace() changes it in place. Backslashes are doubled first;
    // done second, that step would also double the ones put before the quotes. So a"b\c becomes
    // "a\"b\\c".
    for (QString text : texts)
        quoted << QLatin1Char('"') + text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
    return (QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}')).toUtf8();
}

}

DatabaseReport::DatabaseReport(const QDateTime &since, const QDateTime &until, const QStringList &stations)
{
    QStringList conditions;
    // The value is appended before the number is taken, so the numbers start at $1 and follow the
    // order of the list. With no lower bound given, the upper bound becomes $1 and the stations
    // $2.
    const auto add = [&](const QString &condition, const QByteArray &value) {
        parameters << value;
        conditions << condition.arg(parameters.size());
    };
    if (since.isValid())
        add(QStringLiteral("time >= $%1::timestamptz"), bound(since));
    // The upper bound is left out, so an attempt at exactly that time belongs to the next range
    // and two adjoining ranges count it once.
    if (until.isValid())
        add(QStringLiteral("time < $%1::timestamptz"), bound(until));
    if (!stations.isEmpty())
        add(QStringLiteral("station = ANY($%1::text[])"), text_array(stations));
    where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

QString DatabaseReport::chosen() const
{
    // The clause carries only parameter numbers, so no station's name ever becomes part of the
    // statement's text.
    return QString::fromUtf8(kChosen).arg(where);
}

bool DatabaseReport::ask(RecordsDatabase &database, const QString &select, QList<QStringList> *rows)
{
    RecordsDatabase::Rows answer;
    if (!database.query(select, parameters, &answer)) {
        error = database.error_text();
        return false;
    }
    *rows = answer.values;
    return true;
}

// The boxes go first: each station's line takes its share of them. The
// attempts of the whole report are the sum of the stations' lines.
bool DatabaseReport::fill(RecordsDatabase &database, YieldReport *report)
{
    YieldReport::Counted counted;
    // The chain stops at the first false, which leaves that question's message in error.
    if (!count_boxes(database, &counted) || !count_stations(database) || !count_hours_and_times(database, &counted)
        || !count_failures(database, &counted))
        return false;
    // Attempts may be added up because each has one station. Boxes may not: one tried at two
    // stations is in both lines but is a single box of the whole report.
    for (const StationFigures &station : per_station) {
        counted.verified += station.verified;
        counted.failed += station.failed;
    }
    report->add_counted(counted);
    return true;
}

// Say a box fails at station A at 8:00, passes there at 9:00 and passes at B at 10:00. A then has
// 1 box, 0 passed at first, 1 verified; B has 1, 1, 1; the whole report has 1, 0, 1, since the
// box's earliest attempt was the failure at A.
bool DatabaseReport::count_boxes(RecordsDatabase &database, YieldReport::Counted *counted)
{
    QList<QStringList> rows;
    if (!ask(database, QString::fromUtf8(kBoxes).arg(chosen()), &rows))
        return false;
    for (const QStringList &row : rows) {
        const BoxFigures figures{row.at(2).toInt(), row.at(3).toInt(), row.at(4).toInt()};
        // libpq gives a boolean as "t" or "f". The row for the whole report comes even when no
        // attempt was chosen, with zeros, while a station without attempts has no row.
        if (row.at(0) == QLatin1String("t")) {
            counted->boxes = figures.boxes;
            counted->first_pass_boxes = figures.first_pass;
            counted->verified_boxes = figures.verified;
        } else {
            station_boxes.insert(row.at(1), figures);
        }
    }
    return true;
}

// One pass for two groupings: attempts per hour, and verified attempts per
// tenth of a second (a failed attempt's tenths are NULL, a group passed over).
bool DatabaseReport::count_hours_and_times(RecordsDatabase &database, YieldReport::Counted *counted)
{
    QList<QStringList> rows;
    if (!ask(database, QStringLiteral("SELECT grouping(hour), hour, tenths, count(*), count(*) FILTER (WHERE NOT passed) "
                                      "FROM (SELECT extract(epoch FROM date_trunc('hour', time AT TIME ZONE 'UTC'))::bigint "
                                      "AS hour, CASE WHEN passed THEN round(seconds * 10)::bigint END AS tenths, passed "
                                      "FROM %1) AS attempts GROUP BY GROUPING SETS ((hour), (tenths)) ORDER BY 1, 2")
                           .arg(chosen()),
             &rows))
        return false;
    for (const QStringList &row : rows) {
        // grouping(hour) is 0 in a row made for an hour and 1 in a row made for a tenth. Sorting
        // by it and then by the hour fills the list of hours in order of time; an hour without
        // attempts has no entry.
        if (row.at(0) == QLatin1String("0")) {
            YieldReport::HourCount hour;
            hour.hour = QDateTime::fromSecsSinceEpoch(row.at(1).toLongLong(), Qt::UTC);
            hour.attempts = row.at(3).toInt();
            hour.failed = row.at(4).toInt();
            counted->hours << hour;
        } else if (!row.at(2).isEmpty()) {
            // The key is the duration in tenths: 12.34 seconds are counted under 123.
            counted->verified_tenths.insert(row.at(2).toLongLong(), row.at(3).toInt());
        }
    }
    return true;
}

bool DatabaseReport::count_failures(RecordsDatabase &database, YieldReport::Counted *counted)
{
    QList<QStringList> rows;
    // Failures are grouped by stage and code only, and the reason shown is that of the earliest
    // one. Two failures with the same stage and code but the reasons "no answer in 3 s" and,
    // later, "no answer in 5 s" make one entry with the first text and a count of 2.
    if (!ask(database, QStringLiteral("SELECT stage, code, (array_agg(coalesce(reason, '') ORDER BY time, id))[1], count(*) "
                                      "FROM %1 WHERE NOT passed GROUP BY stage, code").arg(chosen()),
             &rows))
        return false;
    for (const QStringList &row : rows)
        counted->failures << YieldReport::FailureCount{row.at(0), row.at(1), row.at(2).simplified(), row.at(3).toInt()};
    return true;
}

bool DatabaseReport::count_stations(RecordsDatabase &database)
{
    QList<QStringList> rows;
    if (!ask(database, QStringLiteral("SELECT station, count(*), count(*) FILTER (WHERE passed), "
                                      "count(*) FILTER (WHERE NOT passed) FROM %1 GROUP BY station ORDER BY station")
                           .arg(chosen()),
             &rows))
        return false;
    for (const QStringList &row : rows) {
        const BoxFigures boxes = station_boxes.value(row.at(0));
        StationFigures figures;
        figures.station = row.at(0);
        figures.attempts = row.at(1).toInt();
        figures.boxes = boxes.boxes;
        figures.verified = row.at(2).toInt();
        figures.failed = row.at(3).toInt();
        // Both yields are shares of boxes, not of attempts, from 0 to 1: of 20 boxes, 17 passed at
        // first and 19 in the end give 0.85 and 0.95. Without boxes the yield is 0 instead of a
        // division by zero.
        figures.first_pass_yield = figures.boxes == 0 ? 0 : double(boxes.first_pass) / figures.boxes;
        figures.final_yield = figures.boxes == 0 ? 0 : double(boxes.verified) / figures.boxes;
        per_station << figures;
    }
    return true;
}
