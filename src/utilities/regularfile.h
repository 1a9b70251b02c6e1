#ifndef REGULARFILE_H
#define REGULARFILE_H

#include <QString>

// A file the tool is about to read whole (an image to pack, a file to send),
// looked at before anything is written or sent: it must be a regular file
// this user can read, with something in it. A pipe or a device is never
// opened, so looking never blocks. Nothing of the file is read here.
class RegularFile
{
public:
    enum Problem {
        kFine,
        kNoPath,
        kMissing,
        kDirectory,
        kNotAFile,    // a device, a pipe or a socket
        kUnreadable,
        kEmpty,
    };

    explicit RegularFile(const QString &path);

    Problem problem() const { return found; }
    bool is_fine() const { return found == kFine; }
    QString path() const { return file_path; }
    qint64 size() const { return file_size; }

    // One sentence naming the file and what is wrong with it; empty when fine.
    QString problem_text() const;

private:
    QString file_path;
    Problem found = kFine;
    qint64 file_size = 0;
    QString open_error;
};

#endif
