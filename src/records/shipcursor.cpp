/*
 * Keeps a shipping offset as a line of decimal text in a small file beside the day file.
 */
#include "shipcursor.h"

#include <QFile>
#include <QSaveFile>

namespace {

const char kSuffix[] = ".shipped";

}

ShipCursor::ShipCursor(const QString &day_file) : cursor_path(day_file + QLatin1String(kSuffix)) {}

qint64 ShipCursor::offset(qint64 day_file_size) const
{
    QFile file(cursor_path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool number = false;
    const qint64 kept = file.readAll().trimmed().toLongLong(&number);
    // Unreadable text, a negative number or an offset past the end gives 0: with 900 kept and a
    // day file of 400 bytes, shipping restarts at the beginning.
    return number && kept >= 0 && kept <= day_file_size ? kept : 0;
}

bool ShipCursor::save(qint64 offset)
{
    QSaveFile file(cursor_path);
    const QByteArray text = QByteArray::number(offset) + '\n';
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    error = QStringLiteral("cannot keep how far %1 was shipped: %2").arg(cursor_path, file.errorString());
    return false;
}
