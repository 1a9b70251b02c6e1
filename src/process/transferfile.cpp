/*
 * Judges a file by its path and size before a transfer, applying the protocol's size limit only to
 * a file that RegularFile found fine.
 */
#include "transferfile.h"

#include "protocol.h"
#include "utilities/regularfile.h"

TransferFile::TransferFile(const QString &path) : file_path(path)
{
    const RegularFile file(path);
    file_size = file.size();
    // The cast works by number, so a problem inserted into only one of the enums would shift the
    // meanings.
    found = Problem(file.problem());
    if (!file.is_fine())
        problem_sentence = file.problem_text();
    else if (file_size > Protocol::kMaxFileSize)
        found = kTooLarge;
}

QString TransferFile::problem_text() const
{
    if (found != kTooLarge)
        return problem_sentence;
    return QStringLiteral("%1 has %2 bytes; the box takes files of at most %3 bytes (16 MiB less one byte), "
                          "the largest size the file-name-and-size frame can announce")
        .arg(file_path)
        .arg(file_size)
        .arg(Protocol::kMaxFileSize);
}
