#ifndef RECORDFILE_H
#define RECORDFILE_H

#include <QFile>
#include <QJsonObject>
#include <QString>

// The --record file of a station: one JSON object per line for every box
// upgraded, appended and handed to the disk as each box ends, so that a
// station that crashes or loses power keeps every record it finished. A
// line is written whole or not at all. A last line found cut short is set
// aside into a ".damaged" file beside it and named.
class RecordFile
{
public:
    // Opens the file for appending, creating it when needed. False, with the
    // reason in error_text(), when it cannot be written.
    bool open(const QString &path);
    bool is_open() const { return file.isOpen(); }
    QString path() const { return file.fileName(); }

    // One line; false (the file as it was, the reason in error_text()) when
    // it could not be written whole.
    bool append(const QJsonObject &record);
    QString error_text() const { return error; }
    // What open() set aside, for the operator; empty when the file was whole.
    QString set_aside_text() const { return notice; }

private:
    qint64 whole_lines_end();
    bool set_aside(qint64 whole_end);
    bool fail(const QString &what);

    QFile file;
    QString error;
    QString notice;
};

#endif
