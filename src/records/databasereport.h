#ifndef DATABASEREPORT_H
#define DATABASEREPORT_H

#include "report/yieldreport.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class RecordsDatabase;

// The yield report's figures counted by the records database itself, with
// the rules of the report from files (a box by its serial number, by its port
// when it reported none; its first attempt the earliest), and the same
// figures per station.
class DatabaseReport
{
public:
    // Attempts that ended in [since, until) (an invalid bound is open), at
    // the stations named (none named: every station).
    DatabaseReport(const QDateTime &since, const QDateTime &until, const QStringList &stations);

    struct StationFigures
    {
        QString station;
        int attempts = 0;
        int boxes = 0;
        int verified = 0;
        int failed = 0;
        double first_pass_yield = 0;
        double final_yield = 0;
    };

    // False, with the reason in error_text(), when the database refused a question.
    bool fill(RecordsDatabase &database, YieldReport *report);
    const QList<StationFigures> &stations() const { return per_station; }
    QString error_text() const { return error; }

private:
    QString chosen() const;
    bool ask(RecordsDatabase &database, const QString &select, QList<QStringList> *rows);
    bool count_boxes(RecordsDatabase &database, YieldReport::Counted *counted);
    bool count_hours_and_times(RecordsDatabase &database, YieldReport::Counted *counted);
    bool count_failures(RecordsDatabase &database, YieldReport::Counted *counted);
    bool count_stations(RecordsDatabase &database);

    // A station's boxes, counted with the whole report's boxes.
    struct BoxFigures
    {
        int boxes = 0;
        int first_pass = 0;
        int verified = 0;
    };

    QList<QByteArray> parameters;
    QHash<QString, BoxFigures> station_boxes;
    QString where;   // the conditions of the range and the stations, with parameters in order
    QList<StationFigures> per_station;
    QString error;
};

#endif
