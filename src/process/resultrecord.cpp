/*
 * Collects named values, nested records and lists of records in one ordered field list and renders
 * that list in two ways. The add methods append a field and return the record itself, so calls can
 * be chained. to_json() and to_text() walk the list, branch on each field's kind and recurse into
 * nested records; neither changes the record, so both can be taken from the same one.
 */
#include "resultrecord.h"

#include <QJsonArray>

namespace {

constexpr int kIndentStep = 2;

}

ResultRecord &ResultRecord::add(const QString &name, const QJsonValue &value)
{
    fields.append({name, kValue, value, {}});
    return *this;
}

ResultRecord &ResultRecord::add_record(const QString &name, const ResultRecord &record)
{
    // The nested record is stored as a list of one, which is why both renderings may call first()
    // on a kRecord field without checking for an empty list.
    fields.append({name, kRecord, QJsonValue(), {record}});
    return *this;
}

ResultRecord &ResultRecord::add_list(const QString &name, const QList<ResultRecord> &records)
{
    fields.append({name, kList, QJsonValue(), records});
    return *this;
}

QJsonObject ResultRecord::to_json() const
{
    QJsonObject object;
    for (const Field &field : fields) {
        if (field.kind == kValue) {
            object.insert(field.name, field.value);
            continue;
        }
        if (field.kind == kRecord) {
            object.insert(field.name, field.records.first().to_json());
            continue;
        }
        QJsonArray array;
        for (const ResultRecord &record : field.records)
            array.append(record.to_json());
        // insert() replaces an earlier value of the same name, so a name added twice appears once
        // in the JSON, with the later value, while to_text() prints both.
        object.insert(field.name, array);
    }
    return object;
}

QStringList ResultRecord::to_text(int indent) const
{
    int width = 0;
    for (const Field &field : fields)
        width = qMax(width, field.name.size());
    const QString margin(indent, QLatin1Char(' '));
    QStringList lines;
    for (const Field &field : fields) {
        if (field.kind == kValue) {
            // The colon is joined on before padding. With the names "id" and "model" the width is
            // 5, so both are padded to 7 and the values start in the same column.
            lines << margin + (field.name + QLatin1Char(':')).leftJustified(width + 2) + value_text(field.value);
            continue;
        }
        if (field.kind == kRecord) {
            lines << margin + field.name + QLatin1Char(':');
            lines << field.records.first().to_text(indent + kIndentStep);
            continue;
        }
        lines << margin + field.name + QStringLiteral(": ") + QString::number(field.records.size());
        for (const ResultRecord &record : field.records) {
            lines << QString();
            lines << record.to_text(indent + kIndentStep);
        }
    }
    return lines;
}

QString ResultRecord::value_text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    case QJsonValue::Double:
        // Fifteen significant digits keep 0.1 printing as "0.1" and whole numbers of up to 15
        // digits free of an exponent.
        return QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue &part : value.toArray())
            parts << value_text(part);
        return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral("; "));
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("-");
    default:
        return value.toString();
    }
}
