/*
 * Reduces a path to its part below a set's folder, or to an empty string when it leaves the
 * folder. The words of the path are compared first; only a path that passes is then followed on
 * the disk in search of links.
 */
#include "firmware/setpath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// The path made absolute by its words alone: "." parts and doubled slashes
// go, ".." stays, so that a path cannot climb out unnoticed.
QStringList parts_of(const QString &path)
{
    const QString absolute = QDir::isRelativePath(path) ? QDir::currentPath() + QLatin1Char('/') + path : path;
    QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts;
}

}

SetPath::SetPath(const QString &set_folder)
    : root(QDir::cleanPath(QFileInfo(set_folder).absoluteFilePath()))
{
    root_parts = root.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString SetPath::inside(const QString &path) const
{
    const QStringList parts = parts_of(path);
    // Compared part by part, not as text, so a set in /sets/a does not take in /sets/ab/x.
    if (parts.size() <= root_parts.size() || parts.mid(0, root_parts.size()) != root_parts)
        return QString();
    const QStringList below = parts.mid(root_parts.size());
    if (below.contains(QStringLiteral("..")))
        return QString();
    QString walked = root;
    // isSymLink() tells only about the last part of a path, so every level is asked in turn.
    for (const QString &part : below) {
        walked += QLatin1Char('/') + part;
        if (QFileInfo(walked).isSymLink())
            return QString();
    }
    return below.join(QLatin1Char('/'));
}
