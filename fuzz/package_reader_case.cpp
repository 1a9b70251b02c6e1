/*
 * Feeds one byte string to UpgradePackageReader twice, straight from memory and through a file in
 * a temporary folder, and collects a line of text for each promise that fails. Both readings are
 * flattened by summary() so that they can be compared as text, then check_items() walks the items
 * of each reader and recomputes offsets, lengths and checksums on its own. The file is rewritten
 * by every run() and has to be closed before it is read back.
 */
#include "package_reader_case.h"

#include "package/upgradepackagereader.h"
#include "utilities/checksum_xor.h"

#include <QFile>
#include <algorithm>

namespace {

quint8 xor_of(const QByteArray &bytes)
{
    return Checksum_XOR::get_checksum_XOR_8(bytes.constData(), unsigned(bytes.size()));
}

QStringList fault_texts(const UpgradePackageReader &reader)
{
    QStringList texts;
    for (const PackageFault &fault : reader.faults())
        texts << fault.text();
    return texts;
}

// Everything the reader reports, as one text to compare readings by.
QString summary(const UpgradePackageReader &reader)
{
    // A value left out here can differ between the two readings without being noticed, so whatever
    // the reader newly reports belongs in these lines too.
    QStringList lines;
    lines << QStringLiteral("valid %1 size %2").arg(reader.is_valid()).arg(reader.size());
    const PackageHeaderInfo &header = reader.header();
    lines << QStringLiteral("header %1 %2 %3")
                 .arg(header.device_mode)
                 .arg(package_version_number(header.version))
                 .arg(header.item_count);
    for (const PackageItemInfo &item : reader.items())
        lines << QStringLiteral("item %1 %2 %3 %4 %5")
                     .arg(item.name)
                     .arg(package_version_number(item.version))
                     .arg(item.length)
                     .arg(item.crc)
                     .arg(item.data_offset);
    return (lines + fault_texts(reader)).join(QLatin1Char('\n'));
}

}

// The path is built from the temporary folder, which is declared before it in the class and
// therefore already exists at this point.
PackageReaderCase::PackageReaderCase()
    : package_path(folder.filePath(QStringLiteral("package.img")))
{
}

QStringList PackageReaderCase::run(const QByteArray &input)
{
    QStringList broken;
    QFile file(package_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size()) {
        broken << QStringLiteral("cannot write %1: %2").arg(package_path, file.errorString());
        return broken;
    }
    // Closing flushes the buffered bytes; without it read_file() could see a shorter file than the
    // input and the readings would differ for no fault of the reader.
    file.close();

    UpgradePackageReader from_memory;
    UpgradePackageReader from_file;
    const bool memory_valid = from_memory.read_bytes(input);
    const bool file_valid = from_file.read_file(package_path);

    if (memory_valid != from_memory.is_valid() || file_valid != from_file.is_valid())
        broken << QStringLiteral("the answer of a read differs from is_valid()");
    if (summary(from_memory) != summary(from_file))
        broken << QStringLiteral("memory and file readings differ:\n%1\n---\n%2")
                      .arg(summary(from_memory), summary(from_file));
    if (!memory_valid && from_memory.faults().isEmpty())
        broken << QStringLiteral("refused without a fault");
    for (const QString &text : fault_texts(from_memory))
        if (text.trimmed().isEmpty())
            broken << QStringLiteral("a fault without text");

    broken += check_items(from_memory, QStringLiteral("memory"));
    broken += check_items(from_file, QStringLiteral("file"));

    // The same reader object is used again on purpose: faults or items left over from the first
    // reading would show up as a difference.
    const QString first = summary(from_memory);
    from_memory.read_bytes(input);
    if (summary(from_memory) != first)
        broken << QStringLiteral("a second reading of the same bytes differs");
    return broken;
}

QStringList PackageReaderCase::check_items(const UpgradePackageReader &reader, const QString &how) const
{
    using namespace UpgradePackageFormat;
    QStringList broken;
    // The first item's data begins after the package header and that item's own header.
    qint64 expected_offset = kHeaderSize + kItemHeaderSize;
    const QVector<PackageItemInfo> &items = reader.items();
    for (int i = 0; i < items.size(); ++i) {
        const PackageItemInfo &item = items.at(i);
        const QString which = QStringLiteral("%1: item %2: ").arg(how).arg(i);
        if (item.data_offset != expected_offset)
            broken << which + QStringLiteral("data at %1, not %2").arg(item.data_offset).arg(expected_offset);
        const QByteArray data = reader.item_data(i);
        if (data.size() != qint64(item.length))
            broken << which + QStringLiteral("%1 data bytes, length says %2").arg(data.size()).arg(item.length);
        const bool crc_fault = std::any_of(reader.faults().begin(), reader.faults().end(),
                                           [i](const PackageFault &fault) {
                                               return fault.item == i && fault.field == PackageFault::Crc;
                                           });
        // Broken in both directions: a wrong XOR that was not reported, and a reported crc fault
        // although the XOR matches.
        if ((xor_of(data) != item.crc) != crc_fault)
            broken << which + QStringLiteral("crc fault reported %1, XOR 0x%2 against 0x%3")
                                  .arg(crc_fault)
                                  .arg(xor_of(data), 2, 16, QLatin1Char('0'))
                                  .arg(item.crc, 2, 16, QLatin1Char('0'));
        // Continues from the offset the item states, not from the expected one, so one misplaced
        // item is reported once and does not drag all later items along.
        expected_offset = item.data_offset + item.length + kItemHeaderSize;
    }
    if (reader.is_valid()) {
        // After the loop expected_offset already includes the header of an item that does not
        // follow, so that header is taken off again. A package without items covers just its
        // header.
        const qint64 covered = items.isEmpty() ? qint64(kHeaderSize) : expected_offset - kItemHeaderSize;
        if (items.size() != reader.header().item_count)
            broken << how + QStringLiteral(": accepted with %1 items, header counts %2")
                                .arg(items.size())
                                .arg(reader.header().item_count);
        if (covered != reader.size())
            broken << how + QStringLiteral(": accepted, items cover %1 of %2 bytes").arg(covered).arg(reader.size());
    }
    return broken;
}
