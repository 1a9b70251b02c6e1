#ifndef SHIPCURSOR_H
#define SHIPCURSOR_H

#include <QString>

// How far a day file has been shipped to the database: the byte offset just
// past the last line the database has committed, kept in FILE.shipped beside
// the day file. It is written whole or not at all, and only after the
// database committed, so a shipper killed at any instant sends again at most
// what the database already holds, which the database ignores by id.
class ShipCursor
{
public:
    explicit ShipCursor(const QString &day_file);

    QString path() const { return cursor_path; }
    // The offset kept; 0 when none is, or when the day file is now shorter
    // than it (a file replaced is shipped again from its start).
    qint64 offset(qint64 day_file_size) const;
    // False, with the reason in error_text(), when it could not be kept.
    bool save(qint64 offset);
    QString error_text() const { return error; }

private:
    QString cursor_path;
    QString error;
};

#endif
