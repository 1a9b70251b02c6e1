/*
 * Reads a day file from its cursor to its last complete line, turns records into rows and hands
 * them to flush() in batches. flush() inserts a batch and then saves the cursor, so a failure
 * leaves the cursor after the last batch that went in and the next ship() goes on from there.
 */
#include "recordshipper.h"

#include "recordrow.h"
#include "recordsdatabase.h"
#include "report/yieldreport.h"
#include "shipcursor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>

namespace {

// The lines before an offset, counted only when a line must be named by its number.
int lines_before(const QString &day_file, qint64 offset)
{
    QFile file(day_file);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    while (file.pos() < offset) {
        const QByteArray chunk = file.read(qMin<qint64>(offset - file.pos(), 1 << 20));
        if (chunk.isEmpty())
            break;
        count += int(std::count(chunk.cbegin(), chunk.cend(), '\n'));
    }
    return count;
}

}

RecordShipper::RecordShipper(RecordsDatabase &database, int batch_rows)
    : database(database), batch_rows(qMax(1, batch_rows))
{
}

// Reading starts at the cursor: a day file of many shipped lines costs
// nothing each time a record is added to it.
bool RecordShipper::ship(const QString &day_file, Outcome *outcome)
{
    failed = RecordsDatabase::Failure::kNone;
    QFile file(day_file);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(day_file, file.errorString()));
    const qint64 start = ShipCursor(day_file).offset(file.size());
    if (start == file.size() || !file.seek(start))
        return true;
    int line_number = 0;
    int first_line = -1;
    qint64 end_offset = start;
    QJsonArray rows;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // Leaving before end_offset moves keeps the cursor in front of the unfinished line.
        if (!line.endsWith('\n'))
            break;
        ++line_number;
        // Moves past blank lines, notices and lines that are no records as well, so they are not
        // read again next time.
        end_offset = file.pos();
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError parse_error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &parse_error);
        if (parse_error.error != QJsonParseError::NoError || !document.isObject()
            || !YieldReport::is_record(document.object())) {
            if (document.isObject() && YieldReport::is_notice(document.object()))
                continue;
            // Counted once per call: with 40 lines before the cursor, a bad third new line is
            // named 43.
            if (first_line < 0)
                first_line = lines_before(day_file, start);
            outcome->not_records << first_line + line_number;
            continue;
        }
        rows.append(RecordRow::of(document.object(), line));
        if (rows.size() >= batch_rows && !flush(rows, end_offset, day_file, outcome))
            return false;
    }
    // Also called with no rows left, to save the cursor past lines that gave none.
    return end_offset == start || flush(rows, end_offset, day_file, outcome);
}

bool RecordShipper::flush(QJsonArray &rows, qint64 end_offset, const QString &day_file, Outcome *outcome)
{
    if (!rows.isEmpty()) {
        const QByteArray batch = QJsonDocument(rows).toJson(QJsonDocument::Compact);
        // The insert must come before the cursor is saved. Stopped in between, the next run sends
        // the batch again and rows already there are left alone; the other way round, records
        // would be lost.
        if (!database.execute(RecordRow::insert_statement(), {batch})) {
            failed = database.failure();
            return fail(database.error_text());
        }
        outcome->shipped += int(database.rows_affected());
        // If 498 of 500 rows were inserted, 2 were there already.
        outcome->already += int(rows.size() - database.rows_affected());
        rows = QJsonArray();
    }
    ShipCursor cursor(day_file);
    return cursor.save(end_offset) || fail(cursor.error_text());
}

int RecordShipper::pending(const QString &day_file)
{
    QFile file(day_file);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    file.seek(ShipCursor(day_file).offset(file.size()));
    int count = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // An unfinished last line is left out, as ship() leaves it.
        if (line.endsWith('\n') && !line.trimmed().isEmpty())
            ++count;
    }
    return count;
}

bool RecordShipper::fail(const QString &what)
{
    error = what;
    return false;
}
