#include "regularfile.h"

#include <QFile>
#include <QFileInfo>

RegularFile::RegularFile(const QString &path) : file_path(path)
{
    const QFileInfo info(path);
    if (path.isEmpty()) {
        found = kNoPath;
    } else if (info.isDir()) {
        found = kDirectory;
    } else if (!info.exists()) {
        found = kMissing;
    } else if (!info.isFile()) {
        // Opening a pipe would wait for a writer; a device has no size.
        found = kNotAFile;
    } else {
        // The file's mode is not enough: only opening it tells what this
        // user may do, root or not.
        QFile file(path);
        file_size = info.size();
        if (!file.open(QIODevice::ReadOnly)) {
            found = kUnreadable;
            open_error = file.errorString();
        } else if (file_size == 0) {
            found = kEmpty;
        }
    }
}

QString RegularFile::problem_text() const
{
    switch (found) {
    case kFine:
        return QString();
    case kNoPath:
        return QStringLiteral("no file was named");
    case kMissing:
        return QStringLiteral("%1 does not exist").arg(file_path);
    case kDirectory:
        return QStringLiteral("%1 is a folder, not a file").arg(file_path);
    case kNotAFile:
        return QStringLiteral("%1 is not a regular file").arg(file_path);
    case kUnreadable:
        return QStringLiteral("%1 cannot be read: %2").arg(file_path, open_error);
    case kEmpty:
        return QStringLiteral("%1 is empty: there is nothing to send").arg(file_path);
    }
    return QString();
}
