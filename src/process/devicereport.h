#ifndef DEVICEREPORT_H
#define DEVICEREPORT_H

#include "process/devicerecords.h"
#include "resultrecord.h"

#include <QString>

// What one box reported in a scan, in the forms the window shows: the entry
// "port : version", the model, version and serial texts of the version record,
// and each unit's four version bytes as "V" and signed hex components.
class DeviceReport
{
public:
    static ResultRecord record(const QString &entry, const DeviceInfo &info, const SnCodeInfo &codes);
    // The version of every unit and radio module of a serial-number record.
    static ResultRecord units(const SnCodeInfo &codes);

    // "V1.2.a.3" for the bytes 01 02 0A 03; a byte of 0x80 or more is negative.
    static QString unit_version_text(const quint8 *bytes);
    // A NUL-ended text field of a record.
    static QString field_text(const char *field, int size);
};

#endif
