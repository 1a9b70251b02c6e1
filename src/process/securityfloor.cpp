#include "process/securityfloor.h"

#include "utilities/installationfolder.h"
#include "utilities/lockfilehandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>

namespace {

constexpr qint64 kLargestFileBytes = 1024 * 1024;
constexpr int kLockAttempts = 50;
constexpr unsigned long kLockPauseMsec = 20;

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

// Stations upgrade several boxes at once, each worker raising the floor
// when its box verified: the file is read and written under a lock, so that
// two raises at the same moment cannot lose the higher one. Holders keep it
// for a read and a write; a second is ample.
bool SecurityFloor::raise(const QString &model, qint64 version)
{
    QDir().mkpath(QFileInfo(file_path()).absolutePath());
    LockFileHandle lock;
    for (int attempt = 0; lock.take(file_path() + QStringLiteral(".lock")) != LockFileHandle::kTaken; ++attempt) {
        if (attempt == kLockAttempts)
            return false;
        QThread::msleep(kLockPauseMsec);
    }
    QJsonObject known = floors();
    if (version <= qint64(known.value(model).toDouble(0)))
        return true;
    known.insert(model, double(version));
    const QByteArray bytes = QJsonDocument(known).toJson(QJsonDocument::Indented);
    QSaveFile file(file_path());
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
