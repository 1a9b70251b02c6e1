#ifndef DEVICERECORDS_H
#define DEVICERECORDS_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstring>

// The two records a box reports about itself, laid out byte for byte as the
// box sends them. Bytes a reply does not carry read as zero; bytes beyond the
// record are ignored.

#pragma pack(push, 1)

// The first 52 bytes of the version reply (command 0xB1).
struct DeviceInfo
{
    char model[16];
    char version[16];
    char serial[16];
    quint8 reserved[4];
};

// The first 36 bytes of the serial-number code reply (command 0xA5).
struct SnCodeInfo
{
    quint8 tx1_code;
    quint8 tx1_ver[4];
    quint8 tx2_code;
    quint8 tx2_ver[4];
    quint8 rx_code;
    quint8 rx_ver[4];
    quint8 box_code;
    quint8 box_ver[4];
    quint8 rtx_support;
    quint8 tx1rtx[4];
    quint8 tx2rtx[4];
    quint8 rxrtx[4];
    quint8 tx1_flag;
    quint8 tx2_flag;
    quint8 rx_flag;
};

#pragma pack(pop)

static_assert(sizeof(DeviceInfo) == 52, "DeviceInfo is the 52-byte head of the version reply");
static_assert(sizeof(SnCodeInfo) == 36, "SnCodeInfo is the 36-byte serial-number code record");

// A record filled from the front of a reply payload, zero where the reply is short.
template <typename Record>
Record record_from_bytes(const QByteArray &payload)
{
    Record record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, payload.constData(), qMin(size_t(payload.size()), sizeof record));
    return record;
}

// The model a version reply names, up to its first zero byte.
inline QString model_of(const DeviceInfo &info)
{
    return QString::fromUtf8(info.model, int(qstrnlen(info.model, sizeof info.model)));
}

// The serial number a version reply names, up to its first zero byte.
inline QString serial_of(const DeviceInfo &info)
{
    return QString::fromUtf8(info.serial, int(qstrnlen(info.serial, sizeof info.serial)));
}

template <typename Record>
QByteArray record_to_bytes(const Record &record)
{
    return QByteArray(reinterpret_cast<const char *>(&record), int(sizeof record));
}

#endif
