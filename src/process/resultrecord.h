#ifndef RESULTRECORD_H
#define RESULTRECORD_H

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One result of a command as named fields in the order a person reads them,
// with lists of nested records (the boxes of a scan, the items of a package).
// Printed as aligned "name: value" lines, or as a JSON object for scripts.
class ResultRecord
{
public:
    ResultRecord &add(const QString &name, const QJsonValue &value);
    ResultRecord &add_record(const QString &name, const ResultRecord &record);
    ResultRecord &add_list(const QString &name, const QList<ResultRecord> &records);

    QJsonObject to_json() const;
    QStringList to_text(int indent = 0) const;

private:
    enum Kind { kValue, kRecord, kList };

    struct Field
    {
        QString name;
        Kind kind;
        QJsonValue value;
        QList<ResultRecord> records;
    };

    static QString value_text(const QJsonValue &value);

    QList<Field> fields;
};

#endif
