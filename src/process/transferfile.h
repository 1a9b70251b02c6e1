#ifndef TRANSFERFILE_H
#define TRANSFERFILE_H

#include <QString>

// A file about to be streamed to the box, looked at before the first frame
// goes out: it must be a regular file that can be read, hold something, and
// be small enough for the size field of the 0xA2 frame. Nothing of it is
// read here.
//
// The problems up to kEmpty are those of RegularFile, in the same order.
class TransferFile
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
        kTooLarge,
    };

    explicit TransferFile(const QString &path);

    Problem problem() const { return found; }
    bool is_fine() const { return found == kFine; }
    QString path() const { return file_path; }
    qint64 size() const { return file_size; }

    // One sentence for the log and the command-line tool, naming the file
    // and what is wrong with it (for a file too large: its size and the limit).
    QString problem_text() const;

private:
    QString file_path;
    Problem found = kFine;
    qint64 file_size = 0;
    QString problem_sentence;
};

#endif
