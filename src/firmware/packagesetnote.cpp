/*
 * Keeps a small JSON note beside a package and reads it back. read() returns the stored fields
 * only when the hash in the note equals the one passed in, so the caller has to hash the package
 * first.
 */
#include "firmware/packagesetnote.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

constexpr qint64 kLargestNoteBytes = 4096;

}

QString PackageSetNote::path_for(const QString &package_path)
{
    return package_path + QStringLiteral(".set.json");
}

bool PackageSetNote::write(const QString &package_path) const
{
    const QJsonObject note {{QStringLiteral("fingerprint"), fingerprint},
                            {QStringLiteral("model"), model},
                            {QStringLiteral("package_sha256"), package_sha256},
                            {QStringLiteral("set_folder"), set_folder}};
    const QByteArray bytes = QJsonDocument(note).toJson(QJsonDocument::Compact) + '\n';
    QSaveFile file(path_for(package_path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

void PackageSetNote::remove(const QString &package_path)
{
    QFile::remove(path_for(package_path));
}

PackageSetNote PackageSetNote::read(const QString &package_path, const QString &package_sha256)
{
    PackageSetNote note;
    QFile file(path_for(package_path));
    // An empty hash is turned away at once: a note lacking package_sha256 also yields an empty
    // string, and the two would compare equal below.
    if (package_sha256.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kLargestNoteBytes)
        return note;
    // Text that is not a JSON object becomes an empty object here, which then fails the hash
    // comparison.
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    if (json.value(QStringLiteral("package_sha256")).toString() != package_sha256)
        return note;
    note.fingerprint = json.value(QStringLiteral("fingerprint")).toString();
    note.model = json.value(QStringLiteral("model")).toString();
    note.package_sha256 = package_sha256;
    note.set_folder = json.value(QStringLiteral("set_folder")).toString();
    return note;
}
