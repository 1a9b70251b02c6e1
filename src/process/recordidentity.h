#ifndef RECORDIDENTITY_H
#define RECORDIDENTITY_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Who a record line is: its `id`, a UUID made when the line is written, and
// the `station` that wrote it, `[station] name=` of the settings or the host
// name. A plant's database keeps one row per id, so a line shipped twice is
// one row.
namespace RecordIdentity {

// The record with an id and a station where it has none yet.
QJsonObject stamped(const QJsonObject &record);
// The station's name as records carry it.
QString station_name();
// The record's own id; for a line written before records had one, a UUID
// derived from the line's bytes, the same on every reading.
QString id_of(const QJsonObject &record, const QByteArray &line);

}

#endif
