/*
 * Reads an upgrade package from a file or from bytes in memory through one shared path over a
 * QIODevice. The device position is the cursor: the header leaves it at the first item record, and
 * each item read moves it to the next. Problems are collected as faults rather than returned, and
 * a package counts as valid only while that list is empty. Both entry points clear the previous
 * result first, and item data is fetched afterwards by the offset and length noted during the
 * read.
 */
#include "package/upgradepackagereader.h"

#include "utilities/logentry.h"
#include "utilities/checksum_xor.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <cstring>

using namespace UpgradePackageFormat;

namespace {

// Upper bound on the item data held in memory at once while its XOR is computed.
constexpr qint64 kCheckChunkSize = 64 * 1024;

QString byte_count(qint64 count)
{
    return QStringLiteral("%1 bytes").arg(count);
}

// Two hex digits with a leading zero, so 7 is shown as 0x07.
QString crc_text(quint8 crc)
{
    return QStringLiteral("0x%1").arg(crc, 2, 16, QLatin1Char('0'));
}

QString hex_bytes(const char *bytes, int size)
{
    return QString::fromLatin1(QByteArray(bytes, size).toHex(' '));
}

// Names are NUL-padded; a name that fills its field has no NUL at all.
QString padded_text(const char *field, int size)
{
    // The length search is bounded by the field size, so a name without a NUL does not run on into
    // the next field.
    return QString::fromUtf8(field, int(qstrnlen(field, uint(size))));
}

PackageVersion version_of(const quint8 (&digits)[kVersionDigits])
{
    PackageVersion version;
    std::copy(std::begin(digits), std::end(digits), version.begin());
    return version;
}

// XOR of the next `length` bytes; false when the device yields fewer.
bool xor_of_next(QIODevice &device, qint64 length, quint8 &crc)
{
    // An item of 150000 bytes is read as 65536, 65536 and 18928 bytes. A length of zero skips the
    // loop and succeeds with an XOR of 0.
    QByteArray chunk(int(qMin(length, kCheckChunkSize)), Qt::Uninitialized);
    crc = 0;
    while (length > 0) {
        const qint64 got = device.read(chunk.data(), qMin(length, qint64(chunk.size())));
        if (got <= 0)
            return false;
        // The previous value goes back in, so the XOR continues across chunks. A read may return
        // less than asked, hence the count is got and not the chunk size.
        crc = Checksum_XOR::get_checksum_XOR_8(chunk.constData(), unsigned(got), crc);
        length -= got;
    }
    return true;
}

}

int package_version_number(const PackageVersion &version)
{
    int number = 0;
    for (quint8 digit : version)
        number = number * 10 + digit;
    return number;
}

QString PackageFault::field_name(Field field)
{
    switch (field) {
    case Source: return QStringLiteral("package file");
    case Header: return QStringLiteral("package header");
    case FileHead: return QStringLiteral("file head");
    case ProtocolVersion: return QStringLiteral("protocol version");
    case HeaderLength: return QStringLiteral("header length");
    case ItemCount: return QStringLiteral("item count");
    case ItemHeader: return QStringLiteral("item header");
    case ItemData: return QStringLiteral("item data");
    case Crc: return QStringLiteral("crc");
    case TotalSize: return QStringLiteral("total size");
    }
    // Reached only by a value outside the enum.
    return QString();
}

QString PackageFault::text() const
{
    QString where;
    if (item >= 0)
        where = item_name.isEmpty() ? QStringLiteral("item %1: ").arg(item)
                                    : QStringLiteral("item %1 (%2): ").arg(QString::number(item), item_name);
    // The four texts are filled in by a single arg() call, so a percent marker inside an item name
    // is kept as text and not replaced by a later argument.
    return QStringLiteral("%1%2: expected %3, found %4").arg(where, field_name(field), expected, found);
}

bool UpgradePackageReader::read_file(const QString &path)
{
    reset();
    // Must follow reset(), which clears the path; item_data() takes an empty path to mean that the
    // package is in memory.
    source_path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        add_fault(PackageFault::Source, QStringLiteral("a readable file"), file.errorString());
        log_result();
        return false;
    }
    return read_device(file);
}

bool UpgradePackageReader::read_bytes(const QByteArray &bytes)
{
    reset();
    source_bytes = bytes;
    QBuffer buffer(&source_bytes);
    buffer.open(QIODevice::ReadOnly);
    return read_device(buffer);
}

void UpgradePackageReader::reset()
{
    source_path.clear();
    source_bytes.clear();
    parsed_header = PackageHeaderInfo();
    parsed_items.clear();
    parsed_faults.clear();
    package_size = 0;
}

bool UpgradePackageReader::read_device(QIODevice &device)
{
    // Set before any record is read, because the item checks measure what is left against it.
    package_size = device.size();
    if (read_header(device)) {
        int index = 0;
        while (index < parsed_header.item_count && read_item(device, index))
            ++index;
        // Trailing bytes are examined only after every counted item was read; after an early stop
        // the position is not at a record boundary.
        if (index == parsed_header.item_count && device.pos() < package_size)
            check_trailing_bytes(device);
    }
    log_result();
    return is_valid();
}

bool UpgradePackageReader::read_header(QIODevice &device)
{
    PackageHeader header;
    const qint64 got = device.read(reinterpret_cast<char *>(&header), kHeaderSize);
    if (got != kHeaderSize) {
        // A failed read returns -1, which is reported as 0 bytes found.
        add_fault(PackageFault::Header, byte_count(kHeaderSize), byte_count(qMax(got, qint64(0))));
        return false;
    }
    if (std::memcmp(header.file_head, kFileHead, sizeof kFileHead) != 0) {
        add_fault(PackageFault::FileHead, hex_bytes(kFileHead, sizeof kFileHead),
                  hex_bytes(header.file_head, sizeof header.file_head));
        return false;
    }
    // Recorded without stopping: the package becomes invalid, but its items are still read and
    // listed.
    if (header.protocol_major != kProtocolMajor || header.protocol_minor != kProtocolMinor)
        add_fault(PackageFault::ProtocolVersion, QStringLiteral("%1.%2").arg(kProtocolMajor).arg(kProtocolMinor),
                  QStringLiteral("%1.%2").arg(header.protocol_major).arg(header.protocol_minor));
    const quint16 header_length = qFromLittleEndian(header.header_length);
    if (header_length != kHeaderSize) {
        add_fault(PackageFault::HeaderLength, QString::number(kHeaderSize), QString::number(header_length));
        return false;
    }
    parsed_header.device_mode = padded_text(header.device_mode, kDeviceModeSize);
    parsed_header.version = version_of(header.version);
    parsed_header.item_count = header.item_count;
    return true;
}

bool UpgradePackageReader::read_item(QIODevice &device, int index)
{
    // Ending exactly at a record boundary is a count fault: with 3 items counted and 2 present,
    // index is 2 and the fault reads expected 3, found 2. A partial header is reported separately
    // below.
    const qint64 remaining = package_size - device.pos();
    if (remaining == 0) {
        add_fault(PackageFault::ItemCount, QString::number(parsed_header.item_count), QString::number(index));
        return false;
    }
    ItemHeader header;
    if (remaining < kItemHeaderSize
        || device.read(reinterpret_cast<char *>(&header), kItemHeaderSize) != kItemHeaderSize) {
        add_fault(PackageFault::ItemHeader, byte_count(kItemHeaderSize), byte_count(remaining), index);
        return false;
    }
    PackageItemInfo item;
    item.name = padded_text(header.name, kItemNameSize);
    item.version = version_of(header.version);
    item.length = qFromLittleEndian(header.length);
    item.crc = header.crc;
    item.data_offset = device.pos();

    const qint64 available = package_size - item.data_offset;
    quint8 crc = 0;
    // The size is compared first, so a length running past the end of the package is refused
    // without reading its data.
    if (available < item.length || !xor_of_next(device, item.length, crc)) {
        add_fault(PackageFault::ItemData, byte_count(item.length), byte_count(qMin(available, qint64(item.length))),
                  index, item.name);
        return false;
    }
    if (crc != item.crc)
        add_fault(PackageFault::Crc, crc_text(item.crc), crc_text(crc), index, item.name);
    // Appended even after a crc fault, which keeps positions in the list equal to the record
    // indexes used in the faults.
    parsed_items.append(item);
    return true;
}

// Bytes after the counted items are either whole item records the count
// leaves out, which makes the count the fault, or no records at all.
void UpgradePackageReader::check_trailing_bytes(QIODevice &device)
{
    const qint64 expected_size = device.pos();
    qint64 position = expected_size;
    int extra_records = 0;
    ItemHeader header;
    while (position + kItemHeaderSize <= package_size && device.seek(position)
           && device.read(reinterpret_cast<char *>(&header), kItemHeaderSize) == kItemHeaderSize) {
        // Summed in 64 bits so that a large 32-bit length cannot wrap. Only headers are read here;
        // the data of extra records is skipped and its crc not checked.
        position += kItemHeaderSize + qint64(qFromLittleEndian(header.length));
        if (position > package_size)
            break;
        ++extra_records;
        // The extra records count only if the last one ends exactly at the package end. With 2
        // items counted and one more whole record, the fault reads expected 2, found 3.
        if (position == package_size) {
            add_fault(PackageFault::ItemCount, QString::number(parsed_header.item_count),
                      QString::number(parsed_header.item_count + extra_records));
            return;
        }
    }
    add_fault(PackageFault::TotalSize, byte_count(expected_size), byte_count(package_size));
}

void UpgradePackageReader::add_fault(PackageFault::Field field, const QString &expected, const QString &found,
                                       int item, const QString &item_name)
{
    PackageFault fault;
    fault.item = item;
    fault.item_name = item_name;
    fault.field = field;
    fault.expected = expected;
    fault.found = found;
    parsed_faults.append(fault);
}

void UpgradePackageReader::log_result() const
{
    const QString source = source_path.isEmpty() ? QStringLiteral("(in memory)") : source_path;
    if (is_valid()) {
        LOG_ENTRY() << "package read:" << source << "items:" << parsed_items.size() << "size:" << package_size;
        return;
    }
    // Kept in a variable so that all faults join one log entry, written when it goes out of scope.
    QDebug entry = LOG_ENTRY();
    entry << "package damaged:" << source;
    entry.noquote();
    for (const PackageFault &fault : parsed_faults)
        entry << Qt::endl << fault.text();
}

QByteArray UpgradePackageReader::item_data(int index) const
{
    if (index < 0 || index >= parsed_items.size())
        return QByteArray();
    const PackageItemInfo &item = parsed_items.at(index);
    if (source_path.isEmpty())
        return source_bytes.mid(int(item.data_offset), int(item.length));
    // The file is opened again by its path, so it must still be there, unchanged, when item data
    // is requested after read_file().
    QFile file(source_path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(item.data_offset))
        return QByteArray();
    return file.read(item.length);
}
