#include "databasereport.h"

#include "recordsdatabase.h"

namespace {

// The attempts a report counts: WHERE names only the bounds given, so that
// the planner sees plain conditions it may answer from an index.
const char kChosen[] =
    "(SELECT *, CASE WHEN serial = '' THEN 'port:' || port ELSE 'serial:' || serial END AS box, "
    "result = 'verified' AS passed FROM upgrade_records%1) AS chosen";

// Per box: whether its earliest attempt passed, and whether any did.
const char kBoxes[] =
    "(SELECT box, station, (array_agg(passed ORDER BY time, id))[1] AS first_passed, bool_or(passed) AS ever_passed "
    "FROM %1 GROUP BY box, station) AS boxes";

QByteArray bound(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs).toUtf8() : QByteArray();
}

QByteArray text_array(const QStringList &texts)
{
    QStringList quoted;
    for (QString text : texts)
        quoted << QLatin1Char('"') + text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
    return (QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}')).toUtf8();
}

}

DatabaseReport::DatabaseReport(const QDateTime &since, const QDateTime &until, const QStringList &stations)
{
    QStringList conditions;
    const auto add = [&](const QString &condition, const QByteArray &value) {
        parameters << value;
        conditions << condition.arg(parameters.size());
    };
    if (since.isValid())
        add(QStringLiteral("time >= $%1::timestamptz"), bound(since));
    if (until.isValid())
        add(QStringLiteral("time < $%1::timestamptz"), bound(until));
    if (!stations.isEmpty())
        add(QStringLiteral("station = ANY($%1::text[])"), text_array(stations));
    where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

QString DatabaseReport::chosen() const
{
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

bool DatabaseReport::fill(RecordsDatabase &database, YieldReport *report)
{
    YieldReport::Counted counted;
    QList<QStringList> rows;
    if (!ask(database, QStringLiteral("SELECT count(*) FILTER (WHERE passed), count(*) FILTER (WHERE NOT passed) FROM ")
                           + chosen(),
             &rows))
        return false;
    counted.verified = rows.value(0).value(0).toInt();
    counted.failed = rows.value(0).value(1).toInt();
    if (!count_boxes(database, &counted) || !count_hours(database, &counted) || !count_failures(database, &counted)
        || !count_times(database, &counted) || !count_stations(database))
        return false;
    report->add_counted(counted);
    return true;
}

bool DatabaseReport::count_boxes(RecordsDatabase &database, YieldReport::Counted *counted)
{
    const QString boxes = QStringLiteral(
        "(SELECT box, (array_agg(passed ORDER BY time, id))[1] AS first_passed, bool_or(passed) AS ever_passed "
        "FROM %1 GROUP BY box) AS boxes").arg(chosen());
    QList<QStringList> rows;
    if (!ask(database, QStringLiteral("SELECT count(*), count(*) FILTER (WHERE first_passed), "
                                      "count(*) FILTER (WHERE ever_passed) FROM ") + boxes, &rows))
        return false;
    counted->boxes = rows.value(0).value(0).toInt();
    counted->first_pass_boxes = rows.value(0).value(1).toInt();
    counted->verified_boxes = rows.value(0).value(2).toInt();
    return true;
}

bool DatabaseReport::count_hours(RecordsDatabase &database, YieldReport::Counted *counted)
{
    QList<QStringList> rows;
    if (!ask(database, QStringLiteral("SELECT extract(epoch FROM date_trunc('hour', time AT TIME ZONE 'UTC'))::bigint, "
                                      "count(*), count(*) FILTER (WHERE NOT passed) FROM %1 GROUP BY 1 ORDER BY 1")
                           .arg(chosen()),
             &rows))
        return false;
    for (const QStringList &row : rows) {
        YieldReport::HourCount hour;
        hour.hour = QDateTime::fromSecsSinceEpoch(row.at(0).toLongLong(), Qt::UTC);
        hour.attempts = row.at(1).toInt();
        hour.failed = row.at(2).toInt();
        counted->hours << hour;
    }
    return true;
}

bool DatabaseReport::count_failures(RecordsDatabase &database, YieldReport::Counted *counted)
{
    QList<QStringList> rows;
    if (!ask(database, QStringLiteral("SELECT stage, code, (array_agg(coalesce(reason, '') ORDER BY time, id))[1], count(*) "
                                      "FROM %1 WHERE NOT passed GROUP BY stage, code").arg(chosen()),
             &rows))
        return false;
    for (const QStringList &row : rows)
        counted->failures << YieldReport::FailureCount{row.at(0), row.at(1), row.at(2).simplified(), row.at(3).toInt()};
    return true;
}

bool DatabaseReport::count_times(RecordsDatabase &database, YieldReport::Counted *counted)
{
    QList<QStringList> rows;
    if (!ask(database, QStringLiteral("SELECT round(seconds * 10)::bigint, count(*) FROM %1 WHERE passed GROUP BY 1")
                           .arg(chosen()),
             &rows))
        return false;
    for (const QStringList &row : rows)
        counted->verified_tenths.insert(row.at(0).toLongLong(), row.at(1).toInt());
    return true;
}

bool DatabaseReport::count_stations(RecordsDatabase &database)
{
    QList<QStringList> rows;
    const QString select = QStringLiteral(
        "SELECT a.station, a.attempts, b.boxes, a.verified, a.failed, b.first_pass, b.ever FROM "
        "(SELECT station, count(*) AS attempts, count(*) FILTER (WHERE passed) AS verified, "
        "count(*) FILTER (WHERE NOT passed) AS failed FROM %1 GROUP BY station) AS a JOIN "
        "(SELECT station, count(*) AS boxes, count(*) FILTER (WHERE first_passed) AS first_pass, "
        "count(*) FILTER (WHERE ever_passed) AS ever FROM %2 GROUP BY station) AS b USING (station) "
        "ORDER BY a.station").arg(chosen(), QString::fromUtf8(kBoxes).arg(chosen()));
    if (!ask(database, select, &rows))
        return false;
    for (const QStringList &row : rows) {
        StationFigures figures;
        figures.station = row.at(0);
        figures.attempts = row.at(1).toInt();
        figures.boxes = row.at(2).toInt();
        figures.verified = row.at(3).toInt();
        figures.failed = row.at(4).toInt();
        figures.first_pass_yield = figures.boxes == 0 ? 0 : row.at(5).toDouble() / figures.boxes;
        figures.final_yield = figures.boxes == 0 ? 0 : row.at(6).toDouble() / figures.boxes;
        per_station << figures;
    }
    return true;
}
