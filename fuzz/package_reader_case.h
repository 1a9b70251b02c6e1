#ifndef PACKAGE_READER_CASE_H
#define PACKAGE_READER_CASE_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class UpgradePackageReader;

// Reads one byte string as an upgrade package, from memory and from a file,
// and tells which of the reader's promises broke. Promises: both ways of
// reading agree; a package is refused only with at least one fault that
// names itself; the items found lie back to back after the header, each with
// its stated length and XOR; an accepted package is fully covered by its
// items; and reading the same bytes again gives the same answer.
class PackageReaderCase
{
public:
    PackageReaderCase();

    // Empty when every promise held.
    QStringList run(const QByteArray &input);

private:
    QStringList check_items(const UpgradePackageReader &reader, const QString &how) const;

    QTemporaryDir folder;
    QString package_path;
};

#endif
