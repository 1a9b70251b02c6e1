#include "package/upgradepackagepacker.h"

#include "utilities/logentry.h"
#include "package/imagecheck.h"
#include "utilities/checksum_xor.h"
#include "utilities/regularfile.h"
#include "utilities/sha256digest.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QtEndian>
#include <array>
#include <cstring>
#include <memory>

using namespace UpgradePackageFormat;

namespace {

// Item data goes to the package in pieces this size, so an image is never
// held in memory whole.
constexpr qint64 kCopyPieceSize = 64 * 1024;

using VersionDigits = std::array<quint8, kVersionDigits>;

// Where the file-name part of a path starts; paths may come from Windows
// configurations, so backslashes and a drive letter count too.
int file_name_start(const QString &path)
{
    const int separator = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (separator >= 0)
        return separator + 1;
    const bool drive = path.size() >= 2 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':');
    return drive ? 2 : 0;
}

// The rules that read an image path look at its file name only: the folders
// above it may be named anything, "tx2_station" or "rxapp_images" included.
QString file_name_of(const QString &path)
{
    return path.mid(file_name_start(path));
}

// Both transmitters run the same image: an item of the second one is packed
// from the first one's file under its own name.
const QString kSecondTransmitter = QStringLiteral("tx2");
const QString kFirstTransmitter = QStringLiteral("tx");

QString image_path_of(const QString &path)
{
    const int start = file_name_start(path);
    return path.left(start) + file_name_of(path).replace(kSecondTransmitter, kFirstTransmitter);
}

bool is_logo(const QString &path)
{
    return file_name_of(path).contains(QLatin1String(kLogoFileName));
}

// The file name up to its first dot.
QString base_name(const QString &path)
{
    const QString name = file_name_of(path);
    return name.left(name.indexOf(QLatin1Char('.')));
}

// "v1.2.3.4" gives 1, 2, 3, 4: one digit per component; anything that is not
// a digit, or missing, counts as 0.
VersionDigits version_digits(const QString &version)
{
    const QString digits = version.mid(1).remove(QLatin1Char('.'));
    VersionDigits values{};
    for (int i = 0; i < kVersionDigits && i < digits.size(); ++i) {
        const QChar c = digits.at(i);
        values[size_t(i)] = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? quint8(c.unicode() - '0') : 0;
    }
    return values;
}

// Built from the digits rather than copied from the version text, so that it
// always fits its 16 bytes and the item crc always matches the data written.
QByteArray logo_version_block(const VersionDigits &digits)
{
    const QByteArray text = QStringLiteral("V%1.%2.%3.%4")
                                .arg(digits[0]).arg(digits[1]).arg(digits[2]).arg(digits[3])
                                .toLatin1();
    QByteArray block(kLogoVersionBlockSize, '\0');
    block.replace(0, text.size(), text);
    return block;
}

// The pieces summed here are at most kCopyPieceSize bytes, so their size fits.
quint8 xor_of(const char *bytes, qint64 size, quint8 start = 0)
{
    return Checksum_XOR::get_checksum_XOR_8(bytes, unsigned(size), start);
}

qint64 item_length_of(const QString &path, qint64 file_size)
{
    return file_size + (is_logo(path) ? kLogoVersionBlockSize : 0);
}

void copy_name(char *field, int field_size, const QString &name)
{
    const QByteArray bytes = name.toUtf8();
    std::memcpy(field, bytes.constData(), size_t(qMin(field_size, bytes.size())));
}

// QSaveFile forgets why a write failed part-way ("Unknown error"); a disk
// with next to no room left is why.
QString write_failure_reason(const QSaveFile &package, const QString &file_name)
{
    constexpr qint64 kNearlyFullBytes = 64 * 1024;
    const QStorageInfo storage(QFileInfo(file_name).absolutePath());
    if (storage.isValid() && storage.bytesAvailable() < kNearlyFullBytes)
        return QStringLiteral("No space left on device");
    return package.errorString();
}

// The system's reason (no space left, no permission) and the place, so the
// operator knows what to change before trying again.
QString write_problem(const QString &file_name, const QString &reason)
{
    return QStringLiteral("cannot write the package %1: %2; make room there or allow writing there, then try again")
        .arg(QFileInfo(file_name).absoluteFilePath(), reason);
}

template <typename Record>
bool write_record(QIODevice &package, const Record &record)
{
    return package.write(reinterpret_cast<const char *>(&record), sizeof record) == qint64(sizeof record);
}

// A package takes the place of a regular file or of a symbolic link: a
// device or a folder under its name is never written to or renamed over. A
// link is removed, never followed, so whatever it points to stays as it was.
bool may_take_the_place_of(const QString &file_name)
{
    const QFileInfo target(file_name);
    if (target.isSymLink()) {
        LOG_ENTRY() << "pack: the link" << file_name << "is replaced by the package, its target is left alone";
        return QFile::remove(file_name);
    }
    if (!target.exists() || target.isFile())
        return true;
    LOG_ENTRY() << "pack error: package file" << file_name << "exists and is not a regular file";
    return false;
}

}

UpgradePackagePacker::UpgradePackagePacker(QObject *parent)
    : QObject(parent)
{
    std::memset(&pkg_hdr, 0, sizeof pkg_hdr);
    std::memset(&item_hdr, 0, sizeof item_hdr);
}

int UpgradePackagePacker::start_pack(QStringList args)
{
    if (args.isEmpty() || args.size() % 2 != 0) {
        LOG_ENTRY() << "pack refused: the command needs pairs of path and version, got" << args.size() << "entries";
        return kPackBadArguments;
    }
    pack_args = args;
    versions.item_count = args.size() / 2 - 1;
    problem.clear();
    pkg_path.clear();
    if (!fields_fit())
        return kPackFieldTooLarge;
    if (const int refused = check_images())
        return refused;
    std::memset(&pkg_hdr, 0, sizeof pkg_hdr);
    set_pkg_hdr();
    return write_hdr_and_items();
}

QString UpgradePackagePacker::get_pkg_path()
{
    return pkg_path;
}

// Checked before the package file is touched: the header fields have fixed
// sizes, and a value cut to fit would make the box unpack a wrong package.
bool UpgradePackagePacker::fields_fit()
{
    const QString device_mode = base_name(pack_args.at(pack_args.size() - 2));
    if (device_mode.toUtf8().size() > kDeviceModeSize) {
        LOG_ENTRY() << "pack refused: device mode" << device_mode << "has" << device_mode.toUtf8().size()
                    << "bytes, the package header holds" << kDeviceModeSize;
        return false;
    }
    if (versions.item_count > kMaxItemCount) {
        LOG_ENTRY() << "pack refused:" << versions.item_count << "items, the package header counts at most" << kMaxItemCount;
        return false;
    }
    for (int i = 0; i < versions.item_count; ++i) {
        const QString path = pack_args.at(2 * i);
        const QString name = base_name(path);
        if (name.toUtf8().size() > kItemNameSize) {
            LOG_ENTRY() << "pack refused: item name" << name << "has" << name.toUtf8().size()
                        << "bytes, the item header holds" << kItemNameSize;
            return false;
        }
        const QFileInfo image(image_path_of(path));
        if (image.isFile() && item_length_of(path, image.size()) > kMaxItemLength) {
            LOG_ENTRY() << "pack refused: item" << path << "has" << item_length_of(path, image.size())
                        << "bytes, the item header holds at most" << kMaxItemLength;
            return false;
        }
    }
    return true;
}

// Every image is looked at before the package file is touched, so a build
// that cannot be whole leaves the earlier package as it was.
int UpgradePackagePacker::check_images()
{
    for (int i = 0; i < versions.item_count; ++i) {
        const RegularFile image(image_file_of(pack_args.at(2 * i)));
        if (image.is_fine())
            continue;
        problem = image.problem_text();
        LOG_ENTRY() << "pack refused:" << problem;
        return image.problem() == RegularFile::kMissing ? kPackItemMissing : kPackImageRefused;
    }
    return kPackOk;
}

QString UpgradePackagePacker::image_file_of(const QString &argument)
{
    return image_path_of(argument);
}

void UpgradePackagePacker::set_pkg_hdr()
{
    const QString name = pack_args.at(pack_args.size() - 2);
    const QString version = pack_args.at(pack_args.size() - 1);
    std::memcpy(pkg_hdr.file_head, kFileHead, sizeof kFileHead);
    pkg_hdr.protocol_major = kProtocolMajor;
    pkg_hdr.protocol_minor = kProtocolMinor;
    pkg_hdr.header_length = qToLittleEndian(quint16(kHeaderSize));
    copy_name(pkg_hdr.device_mode, kDeviceModeSize, base_name(name));
    const VersionDigits digits = version_digits(version);
    std::copy(digits.begin(), digits.end(), pkg_hdr.version);
    pkg_hdr.item_count = quint8(versions.item_count);
}

QString UpgradePackagePacker::get_pkg_file_name()
{
    return pack_args.at(pack_args.size() - 2) + QLatin1Char('_') + pack_args.at(pack_args.size() - 1)
           + QLatin1String(".img");
}

int UpgradePackagePacker::write_hdr_and_items()
{
    pkg_path.clear();
    const QString file_name = get_pkg_file_name();
    if (!may_take_the_place_of(file_name))
        return kPackNotWritten;
    // Written to a temporary file beside it and renamed into place only when
    // complete, so a failed build leaves the earlier package as it was and
    // no new file at all.
    QSaveFile package(file_name);
    if (!package.open(QIODevice::WriteOnly)) {
        LOG_ENTRY() << "pack error: cannot create package file" << file_name << package.errorString();
        problem = write_problem(file_name, package.errorString());
        return kPackNotWritten;
    }
    int result = write_record(package, pkg_hdr) ? kPackOk : kPackNotWritten;
    for (int i = 0; result == kPackOk && i < versions.item_count; ++i)
        result = write_item(package, pack_args.at(2 * i), pack_args.at(2 * i + 1));
    if (result != kPackOk && result != kPackNotWritten)
        return result;
    // The system's reason is read before commit(), which forgets it; a
    // package cut short with no reason of the system's is an image that
    // changed while it was read.
    const bool flushed = result == kPackOk && package.flush();
    const QString reason = flushed ? QString() : write_failure_reason(package, file_name);
    if (!flushed || !package.commit()) {
        const QString why = flushed ? package.errorString() : reason;
        LOG_ENTRY() << "pack error: package file written short" << file_name << why;
        if (package.error() != QFileDevice::NoError || why != package.errorString())
            problem = write_problem(file_name, why);
        return kPackNotWritten;
    }
    pkg_path = file_name;
    return kPackOk;
}

// Each image is read once: the length and crc of its header, and what the
// image check is shown, are of the very bytes packed, so an image replaced
// meanwhile cannot slip in. The header goes after its data, into the place
// left for it.
int UpgradePackagePacker::write_item(QFileDevice &package, const QString &argument, const QString &version)
{
    const QString path = image_path_of(argument);
    LOG_ENTRY() << "path=" << path << " ver=" << version;
    if (image_check && !image_check->may_read(path, problem)) {
        LOG_ENTRY() << "pack refused:" << problem;
        return kPackImageNotVouched;
    }
    QFile image(path);
    if (!QFileInfo(path).isFile() || !image.open(QIODevice::ReadOnly)) {
        LOG_ENTRY() << "path=" << path << " ver=" << version << "error: file not exist";
        return kPackItemMissing;
    }
    const VersionDigits digits = version_digits(version);
    std::memset(&item_hdr, 0, sizeof item_hdr);
    copy_name(item_hdr.name, kItemNameSize, base_name(argument));
    std::copy(digits.begin(), digits.end(), item_hdr.version);
    set_up_info(argument, version);
    const qint64 header_at = package.pos();
    if (!write_record(package, item_hdr))
        return kPackNotWritten;
    const QByteArray front = is_logo(path) ? logo_version_block(digits) : QByteArray();
    const ItemData data = copy_item_data(package, image, front);
    if (!data.complete || data.length > kMaxItemLength) {
        LOG_ENTRY() << "pack error:" << path << "could not be packed whole";
        return kPackNotWritten;
    }
    if (image_check && !image_check->holds(path, data.image_bytes, data.sha256, problem)) {
        LOG_ENTRY() << "pack refused:" << problem;
        return kPackImageNotVouched;
    }
    item_hdr.length = qToLittleEndian(quint32(data.length));
    item_hdr.crc = data.crc;
    log_item(path, front, data);
    const qint64 end = package.pos();
    return package.seek(header_at) && write_record(package, item_hdr) && package.seek(end) ? kPackOk : kPackNotWritten;
}

void UpgradePackagePacker::log_item(const QString &path, const QByteArray &front, const ItemData &data) const
{
    if (is_logo(path))
        LOG_ENTRY() << "logo front crc =" << int(xor_of(front.constData(), front.size())) << path;
    if (path.contains(QLatin1String("logo")))
        LOG_ENTRY() << "logo crc =" << int(data.crc);
    const QString name = QString::fromUtf8(item_hdr.name, int(qstrnlen(item_hdr.name, kItemNameSize)));
    const QByteArray version_bytes(reinterpret_cast<const char *>(item_hdr.version), kVersionDigits);
    LOG_ENTRY() << " target = " << name << "item version is = " << version_bytes.toHex() << " crc = " << int(data.crc);
    LOG_ENTRY() << "read fiel size: " << data.length << " pack len: " << qFromLittleEndian(item_hdr.length);
}

void UpgradePackagePacker::set_up_info(QString path, QString version)
{
    bool is_number = false;
    int number = version.mid(1).remove(QLatin1Char('.')).toInt(&is_number);
    if (!is_number)
        number = 0;
    const struct {
        const char *name;
        qint32 *version;
    } units[] = {
        {"txapp", &versions.tx1}, {"tx2app", &versions.tx2}, {"rxapp", &versions.rx},
        {"boxapp", &versions.box}, {"rxrtx", &versions.rtx},
    };
    const QString file_name = file_name_of(path);
    for (const auto &unit : units) {
        if (file_name.contains(QLatin1String(unit.name))) {
            *unit.version = number;
            return;
        }
    }
    LOG_ENTRY() << "set_up_info pkg wrong, item path:" << path << "item ver:" << version;
}

UpgradePackagePacker::ItemData UpgradePackagePacker::copy_item_data(QIODevice &package, QFile &image,
                                                                   const QByteArray &front) const
{
    ItemData data;
    data.crc = xor_of(front.constData(), front.size());
    if (package.write(front) != front.size())
        return data;
    std::unique_ptr<Sha256Digest> digest(image_check ? new Sha256Digest : nullptr);
    QByteArray piece(int(kCopyPieceSize), Qt::Uninitialized);
    qint64 got;
    while ((got = image.read(piece.data(), kCopyPieceSize)) > 0 && data.image_bytes <= kMaxItemLength) {
        if (package.write(piece.constData(), got) != got)
            return data;
        data.crc = xor_of(piece.constData(), got, data.crc);
        if (digest)
            digest->add(piece.constData(), got);
        data.image_bytes += got;
    }
    data.length = front.size() + data.image_bytes;
    data.complete = got == 0 && data.image_bytes > 0;
    if (digest)
        data.sha256 = digest->hex();
    return data;
}
