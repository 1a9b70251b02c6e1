#ifndef DEVICELABELS_H
#define DEVICELABELS_H

#include "process/devicerecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

class LanguageTexts;
class QLabel;

namespace Ui {
class MainWindowWidget;
}

// The older panel's fields of one box: its model, version and serial number
// from its version record, and the versions of its units and radio modules
// from its code record, or the wait-for-refresh text in every field.
class DeviceLabels
{
public:
    explicit DeviceLabels(Ui::MainWindowWidget *ui);

    void show(const DeviceInfo &info, const SnCodeInfo &record, const LanguageTexts &texts);
    void reset(const LanguageTexts &texts);
    // Four version bytes as "V" and their signed hexadecimal components, or
    // "NULL" for fewer bytes.
    static QString get_format_ver_from_raw(const QByteArray &raw);

private:
    QList<QLabel *> value_labels() const;

    Ui::MainWindowWidget *ui;
};

#endif
