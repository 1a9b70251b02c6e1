#ifndef UPGRADEPACKAGEPACKER_H
#define UPGRADEPACKAGEPACKER_H

#include "package/packageversions.h"
#include "package/upgradepackageformat.h"

#include <QObject>
#include <QString>
#include <QStringList>

class ImageCheck;
class QFile;
class QFileDevice;
class QIODevice;

// Turns one packing command (pairs of file path and version text, the last
// pair naming the package and its version) into one upgrade package file,
// and remembers the versions of the units it packed so that the result of the
// upgrade can be checked against them later.
class UpgradePackagePacker : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPackOk = 0;
    static constexpr int kPackBadArguments = -1;   // empty list or an odd number of entries
    static constexpr int kPackItemMissing = -2;    // an item file does not exist
    static constexpr int kPackNotWritten = -3;     // the package file cannot be written whole, or an image changed meanwhile
    static constexpr int kPackFieldTooLarge = -4;  // a name, the item count or an item does not fit its field
    static constexpr int kPackImageRefused = -5;   // an image is empty, unreadable, a folder, a device or a pipe
    static constexpr int kPackImageNotVouched = -6; // the image check refused an image or what was read of it

    explicit UpgradePackagePacker(QObject *parent = nullptr);

    // Every image of later builds is shown to check as it is packed; null:
    // none is. The check must outlive those builds.
    void set_image_check(const ImageCheck *check) { image_check = check; }

    int start_pack(QStringList args);
    QString get_pkg_path();
    // After a build refused for an image (kPackItemMissing, kPackImageRefused,
    // kPackImageNotVouched): the image and what is wrong with it; after a
    // package the system would not take (kPackNotWritten): the package, the
    // system's reason and what to do; empty otherwise.
    QString problem_text() const { return problem; }

    // The file an image argument of the command is packed from: the second
    // transmitter's item is the first one's file under its own name.
    static QString image_file_of(const QString &argument);

    // Versions as the number of their digits (v1.2.3.4 gives 1234). A build
    // sets only the units it packs; the others keep the value of an earlier build.
    PackageVersions versions;

private:
    bool fields_fit();
    int check_images();
    void set_pkg_hdr();
    QString get_pkg_file_name();
    // What one read of an image gave: the item's length and crc (the logo's
    // version block included), and the image's own size and SHA-256 (only
    // when there is an image check).
    struct ItemData
    {
        bool complete = false;
        qint64 length = 0;
        quint8 crc = 0;
        qint64 image_bytes = 0;
        QString sha256;
    };

    int write_hdr_and_items();
    int write_item(QFileDevice &package, const QString &argument, const QString &version);
    void log_item(const QString &path, const QByteArray &front, const ItemData &data) const;
    void set_up_info(QString path, QString version);
    ItemData copy_item_data(QIODevice &package, QFile &image, const QByteArray &front) const;

    QStringList pack_args;
    UpgradePackageFormat::PackageHeader pkg_hdr;
    UpgradePackageFormat::ItemHeader item_hdr;
    QString pkg_path;
    QString problem;
    const ImageCheck *image_check = nullptr;
};

#endif
