#ifndef UPGRADEPACKAGEFORMAT_H
#define UPGRADEPACKAGEFORMAT_H

#include <QtGlobal>

// The byte layout of an upgrade package file, shared by the builder that
// writes it and the reader that checks it. A package is one header, then the
// item records back to back (item header, then item data), with no padding,
// no trailer and no checksum over the whole file. Integers are little-endian.
namespace UpgradePackageFormat {

constexpr char kFileHead[3] = {'C', 'U', 'F'};
constexpr quint8 kProtocolMajor = 3;
constexpr quint8 kProtocolMinor = 0;

constexpr int kHeaderSize = 24;
constexpr int kItemHeaderSize = 17;
constexpr int kDeviceModeSize = 12;
constexpr int kItemNameSize = 8;
constexpr int kVersionDigits = 4;
constexpr int kMaxItemCount = 255;
constexpr qint64 kMaxItemLength = 0xFFFFFFFFLL;

// The boot logo's data starts with its version as text ("V1.0.0.0"),
// zero-padded to this size, so the box can show it without unpacking.
constexpr int kLogoVersionBlockSize = 16;
constexpr char kLogoFileName[] = "logo.bin";

#pragma pack(push, 1)

struct PackageHeader
{
    char file_head[3];
    quint8 protocol_major;
    quint8 protocol_minor;
    quint16 header_length;
    char device_mode[kDeviceModeSize];
    quint8 version[kVersionDigits];
    quint8 item_count;
};

struct ItemHeader
{
    char name[kItemNameSize];
    quint8 version[kVersionDigits];
    quint32 length;
    quint8 crc;
};

#pragma pack(pop)

static_assert(sizeof(PackageHeader) == kHeaderSize, "the package header is 24 bytes");
static_assert(sizeof(ItemHeader) == kItemHeaderSize, "an item header is 17 bytes");

}

#endif
