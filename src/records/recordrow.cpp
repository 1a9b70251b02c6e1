/*
 * Shapes one parsed record into a JSON object keyed by the table's columns, and supplies the
 * statement that inserts such objects. of() first replaces NUL characters throughout, then derives
 * the columns from that cleaned copy, which is itself kept whole in the record column. The keys
 * built in of(), the column list and the types in insert_statement() must agree, since
 * jsonb_to_recordset matches by name and gives NULL for a name it does not find.
 */
#include "recordrow.h"

#include "process/recordidentity.h"
#include "records/recordsschema.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>

namespace RecordRow {

namespace {

// A missing value becomes null, while a number or a boolean becomes its text, so 7 is stored as
// "7".
QJsonValue text_of(const QJsonValue &value)
{
    if (value.isString() || value.isNull() || value.isUndefined())
        return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
    return value.toVariant().toString();
}

// Anything but an object, a missing field included, becomes null.
QJsonValue object_or_null(const QJsonValue &value)
{
    return value.isObject() ? value : QJsonValue(QJsonValue::Null);
}

// Neither text nor jsonb in PostgreSQL holds a NUL character: it becomes U+FFFD.
QJsonValue without_nul(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().replace(QChar(0), QChar(QChar::ReplacementCharacter));
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &item : value.toArray())
            array.append(without_nul(item));
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object;
    const QJsonObject original = value.toObject();
    // Keys are cleaned as well as values, since a key can hold a NUL too.
    for (auto it = original.begin(); it != original.end(); ++it)
        object.insert(without_nul(it.key()).toString(), without_nul(it.value()));
    return object;
}

// In UTC with milliseconds, a form PostgreSQL reads whatever offset the line had.
QString utc_time(const QJsonValue &value)
{
    // 10:00+02:00 becomes 08:00:00.000Z. A time without an offset is read as local time, and an
    // unreadable one gives an empty text.
    return QDateTime::fromString(value.toString(), Qt::ISODate).toUTC().toString(Qt::ISODateWithMs);
}

}

QJsonObject of(const QJsonObject &original, const QByteArray &line)
{
    const QJsonObject record = without_nul(original).toObject();
    const auto field = [&record](const char *name) { return record.value(QLatin1String(name)); };
    // toString() turns a missing field into an empty text, text_of() into null. The serial must
    // take the first way: DatabaseReport tests it with = '' to count the box by its port, which
    // NULL would not satisfy.
    return QJsonObject{{QStringLiteral("id"), RecordIdentity::id_of(record, line)},
                       {QStringLiteral("time"), utc_time(field("time"))},
                       {QStringLiteral("station"), field("station").toString()},
                       {QStringLiteral("port"), field("port").toString()},
                       {QStringLiteral("usb_place"), text_of(field("usb_place"))},
                       {QStringLiteral("device"), text_of(field("device"))},
                       {QStringLiteral("model"), field("model").toString()},
                       {QStringLiteral("serial"), field("serial").toString()},
                       {QStringLiteral("version"), text_of(field("version"))},
                       {QStringLiteral("result"), field("result")},
                       {QStringLiteral("stage"), field("stage").toString()},
                       {QStringLiteral("code"), text_of(field("code"))},
                       {QStringLiteral("reason"), text_of(field("reason"))},
                       {QStringLiteral("seconds"), field("seconds").toDouble()},
                       {QStringLiteral("fingerprint"), text_of(field("fingerprint"))},
                       {QStringLiteral("package_sha256"), text_of(field("package_sha256"))},
                       {QStringLiteral("versions_before"), object_or_null(field("before"))},
                       {QStringLiteral("versions_after"), object_or_null(field("after"))},
                       {QStringLiteral("versions_packed"), object_or_null(field("packed"))},
                       {QStringLiteral("record"), record}};
}

QString insert_statement()
{
    static const QString columns = QStringLiteral(
        "id, time, station, port, usb_place, device, model, serial, version, result, stage, code, reason, "
        "seconds, fingerprint, package_sha256, versions_before, versions_after, versions_packed, record");
    // One parameter carries a JSON array, so a single statement can insert many records. A record
    // whose id is already stored is skipped, so sending the same records again after a failure
    // does not double them.
    return QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM jsonb_to_recordset($1::jsonb) AS r("
                          "id uuid, time timestamptz, station text, port text, usb_place text, device text, "
                          "model text, serial text, version text, result text, stage text, code text, "
                          "reason text, seconds double precision, fingerprint text, package_sha256 text, "
                          "versions_before jsonb, versions_after jsonb, versions_packed jsonb, record jsonb) "
                          "ON CONFLICT (id) DO NOTHING")
        .arg(QLatin1String(RecordsSchema::kRecordsTable), columns);
}


}
