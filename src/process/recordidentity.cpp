#include "recordidentity.h"

#include "utilities/configs.h"

#include <QSysInfo>
#include <QUuid>

namespace RecordIdentity {

namespace {

// The namespace of the ids derived from lines that carry none: fixed, so
// that every reader derives the same id from the same bytes.
const QUuid kLineNamespace(QStringLiteral("{6d1f4c0e-3b7a-4f2e-9a55-0c2d7e81b4a3}"));

QString uuid_text(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

}

QString station_name()
{
    const QString named = Configs::get_instance()->get_raw_data(QStringLiteral("station"), QStringLiteral("name"))
                              .toString()
                              .trimmed();
    return named.isEmpty() ? QSysInfo::machineHostName() : named;
}

QJsonObject stamped(const QJsonObject &record)
{
    QJsonObject line = record;
    if (!line.contains(QStringLiteral("id")))
        line.insert(QStringLiteral("id"), uuid_text(QUuid::createUuid()));
    if (!line.contains(QStringLiteral("station")))
        line.insert(QStringLiteral("station"), station_name());
    return line;
}

QString id_of(const QJsonObject &record, const QByteArray &line)
{
    const QUuid own(record.value(QStringLiteral("id")).toString());
    if (!own.isNull())
        return uuid_text(own);
    return uuid_text(QUuid::createUuidV5(kLineNamespace, line.trimmed()));
}

}
