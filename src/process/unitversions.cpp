/*
 * Converts the four version bytes of a unit into joined text or a number, reading each byte as
 * signed.
 */
#include "unitversions.h"

#include "communication.h"

namespace UnitVersions {

QString hex_text(const quint8 *bytes)
{
    return Communication::bytes_to_hex_string(reinterpret_cast<const char *>(bytes), kVersionBytes);
}

QString decimal_text(const quint8 *bytes)
{
    QString text;
    for (int i = 0; i < kVersionBytes; ++i)
        text += QString::number(qint8(bytes[i]));
    return text;
}

QString without_sn(const QString &text)
{
    return QString(text).remove(1, 1);
}

int to_number(const QString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? number : 0;
}

// Bytes 1, 2, 6, 5 give "165" and so 165. A negative third or fourth byte puts a minus sign inside
// the text, which then reads as 0.
int number_without_sn(const quint8 *bytes)
{
    return to_number(QString::number(qint8(bytes[0])) + QString::number(qint8(bytes[2]))
                     + QString::number(qint8(bytes[3])));
}

}
