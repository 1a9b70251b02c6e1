#include "process/securityfloor.h"

#include "utilities/installationfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

constexpr qint64 kLargestFileBytes = 1024 * 1024;

QJsonObject floors()
{
    const QFileInfo info(SecurityFloor::file_path());
    QFile file(info.filePath());
    if (!info.isFile() || info.size() > kLargestFileBytes || !file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

}

QString SecurityFloor::file_path()
{
    return InstallationFolder::state_home() + QStringLiteral("/k7q2-upgrader/security-versions.json");
}

qint64 SecurityFloor::of(const QString &model)
{
    return qint64(floors().value(model).toDouble(0));
}

bool SecurityFloor::raise(const QString &model, qint64 version)
{
    QJsonObject known = floors();
    if (version <= qint64(known.value(model).toDouble(0)))
        return true;
    known.insert(model, double(version));
    const QByteArray bytes = QJsonDocument(known).toJson(QJsonDocument::Indented);
    QDir().mkpath(QFileInfo(file_path()).absolutePath());
    QSaveFile file(file_path());
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
