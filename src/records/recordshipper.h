#ifndef RECORDSHIPPER_H
#define RECORDSHIPPER_H

#include <QJsonArray>
#include <QList>
#include <QString>

#include "recordsdatabase.h"

// Ships the lines of a day file that its cursor says are not in the
// database yet, in the order written, a batch per statement. After each
// batch the database committed, the cursor moves past it; a line still
// being written (no end of line yet) waits for the next time. A line that
// is not a record is passed over and named, since no database row can hold it.
class RecordShipper
{
public:
    static constexpr int kBatchRows = 500;

    struct Outcome
    {
        int shipped = 0;            // rows the database did not have
        int already = 0;            // rows it had (shipped before the cursor was kept)
        QList<int> not_records;     // line numbers
    };

    RecordShipper(RecordsDatabase &database, int batch_rows = kBatchRows);

    // False, with the reason in error_text(), when the file could not be read
    // or the database refused; what was shipped before stays shipped.
    bool ship(const QString &day_file, Outcome *outcome);
    QString error_text() const { return error; }
    // What the database did when it refused; kNone when a file was the trouble.
    RecordsDatabase::Failure failure() const { return failed; }

    // Complete record lines of a day file past its cursor.
    static int pending(const QString &day_file);

private:
    bool flush(QJsonArray &rows, qint64 end_offset, const QString &day_file, Outcome *outcome);
    bool fail(const QString &what);

    RecordsDatabase &database;
    int batch_rows;
    QString error;
    RecordsDatabase::Failure failed = RecordsDatabase::Failure::kNone;
};

#endif
