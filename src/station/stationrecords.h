#ifndef STATIONRECORDS_H
#define STATIONRECORDS_H

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The station's record files: one per day, FOLDER/YYYY-MM-DD.jsonl, one line
// per attempt in the form of k7q2tool's --record, each handed to the disk as
// its box ends. Ports the station left without a slot are named in a notice
// line, {"notice": "beyond_slots", "ports": [...], "slots": N, "time": ...},
// which the yield report reads past without counting it.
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
    // The ports beyond the station's slot_count slots, whose boxes are not upgraded.
    bool append_beyond_slots(const QStringList &ports, int slot_count);
    QString error_text() const { return error; }
    // The file the last line went to (a day may have ended since).
    QString written_file() const { return last_file; }

private:
    QString place;
    QString error;
    QString last_file;
};

#endif
