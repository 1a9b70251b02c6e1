#include "recordfile.h"

#include "recordidentity.h"
#include "utilities/filesync.h"

#include <QFileInfo>
#include <QJsonDocument>

bool RecordFile::open(const QString &path)
{
    file.setFileName(QFileInfo(path).absoluteFilePath());
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return fail(QStringLiteral("cannot open %1 for appending: %2").arg(file.fileName(), file.errorString()));
    // A last line cut short by someone else stays a line of its own, so that
    // the records that follow it still parse.
    if (file.size() > 0 && file.seek(file.size() - 1) && file.peek(1) != "\n") {
        file.seek(file.size());
        if (file.write("\n") != 1 || !file.flush())
            return fail(QStringLiteral("cannot write to %1: %2").arg(file.fileName(), file.errorString()));
    }
    file.seek(file.size());
    return true;
}

bool RecordFile::append(const QJsonObject &record)
{
    const QByteArray line = QJsonDocument(RecordIdentity::stamped(record)).toJson(QJsonDocument::Compact) + '\n';
    const qint64 size_before = file.size();
    if (file.write(line) == line.size() && FileSync::to_disk(file))
        return true;
    const QString reason = file.errorString();
    file.resize(size_before);
    file.seek(size_before);
    return fail(QStringLiteral("cannot append a record to %1: %2").arg(file.fileName(), reason));
}

bool RecordFile::fail(const QString &what)
{
    error = what;
    return false;
}
