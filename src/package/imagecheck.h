#ifndef IMAGECHECK_H
#define IMAGECHECK_H

#include <QString>

// What a packer asks about each image of a package, when the images come
// from a set that vouches for its files: whether it may read a file at all,
// and whether the bytes it read (and packed) are the set's own. Asked as the
// image is read for packing, so what is checked is what goes to the box.
class ImageCheck
{
public:
    virtual ~ImageCheck() = default;

    // Before the file is opened: false, with the reason, when it may not be read.
    virtual bool may_read(const QString &path, QString &problem) const = 0;
    // After it was read whole: false, with the reason, when its size or its
    // SHA-256 (hex) is not what the set holds.
    virtual bool holds(const QString &path, qint64 size, const QString &sha256, QString &problem) const = 0;
};

#endif
