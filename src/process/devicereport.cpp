/*
 * Turns the raw version and serial-number records of a box into one nested result record. record
 * builds the outer level and places the result of units under it, and both get their texts from
 * the two conversion helpers. Nothing is kept between calls.
 */
#include "devicereport.h"

#include "process/communication.h"
#include "process/unitversions.h"

ResultRecord DeviceReport::record(const QString &entry, const DeviceInfo &info, const SnCodeInfo &codes)
{
    ResultRecord device;
    // The port is the part of the entry before " : ", so "COM3 : 1.2" gives "COM3"; an entry
    // without that separator is taken whole.
    device.add(QStringLiteral("entry"), entry)
        .add(QStringLiteral("port"), entry.section(QStringLiteral(" : "), 0, 0))
        .add(QStringLiteral("model"), field_text(info.model, sizeof info.model))
        .add(QStringLiteral("version"), field_text(info.version, sizeof info.version))
        .add(QStringLiteral("serial"), field_text(info.serial, sizeof info.serial))
        .add_record(QStringLiteral("units"), units(codes));
    return device;
}

ResultRecord DeviceReport::units(const SnCodeInfo &codes)
{
    ResultRecord units;
    units.add(QStringLiteral("tx1"), unit_version_text(codes.tx1_ver))
        .add(QStringLiteral("tx2"), unit_version_text(codes.tx2_ver))
        .add(QStringLiteral("rx"), unit_version_text(codes.rx_ver))
        .add(QStringLiteral("box"), unit_version_text(codes.box_ver))
        .add(QStringLiteral("tx1_rtx"), unit_version_text(codes.tx1rtx))
        .add(QStringLiteral("tx2_rtx"), unit_version_text(codes.tx2rtx))
        .add(QStringLiteral("rx_rtx"), unit_version_text(codes.rxrtx));
    return units;
}

QString DeviceReport::unit_version_text(const quint8 *bytes)
{
    QStringList components;
    // The pointer carries no length, so the caller's array must hold at least kVersionBytes bytes.
    for (int i = 0; i < UnitVersions::kVersionBytes; ++i)
        components << Communication::bytes_to_hex_string(reinterpret_cast<const char *>(bytes + i), 1);
    return QLatin1Char('V') + components.join(QLatin1Char('.'));
}

QString DeviceReport::field_text(const char *field, int size)
{
    // A field filled to its last byte has no NUL; the size bound keeps the read inside it.
    return QString::fromUtf8(field, int(qstrnlen(field, uint(size))));
}
