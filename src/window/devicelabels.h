#ifndef DEVICELABELS_H
#define DEVICELABELS_H

#include "process/devicerecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

class LanguageTexts;
class QLabel;

// The older panel's fields of one box: its model, version and serial number
// from its version record, and the versions of its units and radio modules
// from its code record, or the wait-for-refresh text in every field.
class DeviceLabels
{
public:
    // The labels it writes, and only those.
    struct Fields
    {
        QLabel *type;
        QLabel *model;
        QLabel *version;
        QLabel *serial;
        QLabel *tx1;
        QLabel *tx2;
        QLabel *rx;
        QLabel *box;
        QLabel *tx1_radio;
        QLabel *tx2_radio;
        QLabel *rx_radio;
    };

    explicit DeviceLabels(const Fields &fields);

    void show(const DeviceInfo &info, const SnCodeInfo &record, const LanguageTexts &texts);
    void reset(const LanguageTexts &texts);
    // Four version bytes as "V" and their signed hexadecimal components, or
    // "NULL" for fewer bytes.
    static QString get_format_ver_from_raw(const QByteArray &raw);

private:
    QList<QLabel *> value_labels() const;

    Fields fields;
};

#endif
