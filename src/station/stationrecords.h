#ifndef STATIONRECORDS_H
#define STATIONRECORDS_H

#include <QDate>
#include <QJsonObject>
#include <QString>

// The station's record files: one per day, FOLDER/YYYY-MM-DD.jsonl, one line
// per attempt in the form of k7q2tool's --record, each handed to the disk as
// its box ends.
class StationRecords
{
public:
    static constexpr int kSchema = 1;

    explicit StationRecords(const QString &folder);

    QString folder() const { return place; }
    QString file_of(const QDate &day) const;
    QString today_file() const { return file_of(QDate::currentDate()); }

    // False, with the reason in error_text(), when the line could not be written whole.
    bool append(const QJsonObject &outcome);
    QString error_text() const { return error; }
    // The file the last line went to (a day may have ended since).
    QString written_file() const { return last_file; }

private:
    QString place;
    QString error;
    QString last_file;
};

#endif
