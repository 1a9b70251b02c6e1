#include "recordfile.h"

#include "recordidentity.h"
#include "utilities/filesync.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace {

constexpr qint64 kSearchStep = 64 * 1024;

}

// Unbuffered, so that every line reaches the system in one write and a
// failure is known, with the system's reason, while the line can still be
// taken back; a buffer would hand the rest of a refused line to the disk later.
bool RecordFile::open(const QString &path)
{
    file.setFileName(QFileInfo(path).absoluteFilePath());
    notice.clear();
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return fail(QStringLiteral("cannot open %1 for appending: %2").arg(file.fileName(), file.errorString()));
    const qint64 whole = whole_lines_end();
    if (whole < 0)
        return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    if (whole < file.size() && !set_aside(whole))
        return false;
    return true;
}

bool RecordFile::append(const QJsonObject &record)
{
    const QByteArray line = QJsonDocument(RecordIdentity::stamped(record)).toJson(QJsonDocument::Compact) + '\n';
    const qint64 size_before = file.size();
    // A write the disk took only part of is tried on: the next one takes
    // the rest or fails with the system's reason.
    qint64 written = 0;
    while (written < line.size()) {
        const qint64 now = file.write(line.constData() + written, line.size() - written);
        if (now <= 0)
            break;
        written += now;
    }
    if (written == line.size() && FileSync::to_disk(file))
        return true;
    const QString reason = file.errorString();
    file.resize(size_before);
    return fail(QStringLiteral("cannot append a record to %1: %2").arg(file.fileName(), reason));
}

// Where the last whole line ends: the size of the file when it ends with a
// line break, else just after the last one; -1 when the file cannot be read.
qint64 RecordFile::whole_lines_end()
{
    qint64 end = file.size();
    while (end > 0) {
        const qint64 start = qMax<qint64>(0, end - kSearchStep);
        if (!file.seek(start))
            return -1;
        const QByteArray part = file.read(end - start);
        if (part.size() != end - start)
            return -1;
        const int line_break = part.lastIndexOf('\n');
        if (line_break >= 0)
            return start + line_break + 1;
        end = start;
    }
    return 0;
}

// A last line cut short (a crash, a full disk, another program) is moved to
// the ".damaged" file beside the records, kept byte for byte, so that the
// records parse and grow again and nothing read so far is lost.
bool RecordFile::set_aside(qint64 whole_end)
{
    const QString damaged_path = file.fileName() + QStringLiteral(".damaged");
    QFile damaged(damaged_path);
    if (!damaged.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return fail(QStringLiteral("the last line of %1 is cut short and cannot be set aside in %2: %3")
                        .arg(file.fileName(), damaged_path, damaged.errorString()));
    const qint64 damaged_before = damaged.size();
    const qint64 cut_size = file.size() - whole_end;
    bool kept = file.seek(whole_end);
    for (qint64 left = cut_size; kept && left > 0;) {
        const QByteArray part = file.read(qMin(left, kSearchStep));
        kept = !part.isEmpty() && damaged.write(part) == part.size();
        left -= part.size();
    }
    kept = kept && damaged.write("\n") == 1 && FileSync::to_disk(damaged);
    if (!kept || !file.resize(whole_end)) {
        const QString reason = kept ? file.errorString() : damaged.errorString();
        damaged.resize(damaged_before);
        return fail(QStringLiteral("the last line of %1 is cut short and cannot be set aside in %2: %3")
                        .arg(file.fileName(), damaged_path, reason));
    }
    notice = QStringLiteral("the last line of %1 was cut short (%2 bytes); it is kept in %3")
                 .arg(file.fileName(), QString::number(cut_size), damaged_path);
    return true;
}

bool RecordFile::fail(const QString &what)
{
    error = what;
    return false;
}
