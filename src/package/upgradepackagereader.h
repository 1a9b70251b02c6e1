#ifndef UPGRADEPACKAGEREADER_H
#define UPGRADEPACKAGEREADER_H

#include "package/upgradepackageformat.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <array>

class QIODevice;

using PackageVersion = std::array<quint8, UpgradePackageFormat::kVersionDigits>;

// The version digits read as one number, first digit first (1.2.3.4 gives 1234),
// the way the builder records the unit versions it packed.
int package_version_number(const PackageVersion &version);

struct PackageHeaderInfo
{
    QString device_mode;
    PackageVersion version{};
    int item_count = 0;
};

struct PackageItemInfo
{
    QString name;
    PackageVersion version{};
    quint32 length = 0;
    quint8 crc = 0;
    // Where the item data starts, counted from the start of the package.
    qint64 data_offset = 0;
};

// One thing wrong with a package. `item` is the index of the item record the
// fault lies in, or -1 for the package as a whole (its header or its size).
struct PackageFault
{
    enum Field {
        Source,          // the file cannot be opened or read
        Header,          // the package ends inside its header
        FileHead,
        ProtocolVersion,
        HeaderLength,
        ItemCount,       // fewer or more item records than the header counts
        ItemHeader,      // the package ends inside an item header
        ItemData,        // the package ends inside an item's data
        Crc,
        TotalSize,       // bytes after the last item that form no whole record
    };

    int item = -1;
    QString item_name;
    Field field = Source;
    QString expected;
    QString found;

    static QString field_name(Field field);
    // One line for people: "item 1 (rxapp): crc: expected 0x86, found 0x87".
    QString text() const;
};

// Parses an upgrade package and checks it: the header fields, every item's
// length and XOR, and that the records fill the file exactly. Item data is
// streamed, never held whole, so large packages are checked in little memory.
// A damaged package yields every fault that can be told apart: a wrong crc
// does not stop the check of later items, while a truncated or misframed
// package stops where the records can no longer be followed.
class UpgradePackageReader
{
public:
    bool read_file(const QString &path);
    // The bytes are shared, not copied; item_data() reads from them later.
    bool read_bytes(const QByteArray &bytes);

    bool is_valid() const { return parsed_faults.isEmpty(); }
    const PackageHeaderInfo &header() const { return parsed_header; }
    // The items whose record is complete, damaged crc or not.
    const QVector<PackageItemInfo> &items() const { return parsed_items; }
    const QVector<PackageFault> &faults() const { return parsed_faults; }
    // Size of the package that was read, in bytes.
    qint64 size() const { return package_size; }

    // The data of one complete item (for the logo: its version block, then
    // the image); empty when the index names no complete item.
    QByteArray item_data(int index) const;

private:
    bool read_device(QIODevice &device);
    void reset();
    bool read_header(QIODevice &device);
    bool read_item(QIODevice &device, int index);
    void check_trailing_bytes(QIODevice &device);
    void add_fault(PackageFault::Field field, const QString &expected, const QString &found,
                   int item = -1, const QString &item_name = QString());
    void log_result() const;

    QString source_path;
    QByteArray source_bytes;
    PackageHeaderInfo parsed_header;
    QVector<PackageItemInfo> parsed_items;
    QVector<PackageFault> parsed_faults;
    qint64 package_size = 0;
};

#endif
