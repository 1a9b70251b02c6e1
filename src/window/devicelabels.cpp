#include "window/devicelabels.h"

#include "core/languagetexts.h"
#include "utilities/logentry.h"

#include <QLabel>
#include <QStringList>
#include <cstring>

namespace {

// Byte offsets of the unit versions inside a serial-number code record.
constexpr int kTx1VersionAt = 1;
constexpr int kTx2VersionAt = 6;
constexpr int kRxVersionAt = 11;
constexpr int kBoxVersionAt = 16;
constexpr int kTx1RadioAt = 21;
constexpr int kTx2RadioAt = 25;
constexpr int kRxRadioAt = 29;
constexpr int kVersionBytes = 4;

// strnlen stops at the first zero byte or at the field's size, so a field filled to its last byte
// needs no terminator.
QString record_text(const char *field, size_t size)
{
    return QString::fromUtf8(field, int(strnlen(field, size)));
}

// mid() returns fewer bytes when the record ends early, which the formatter turns into "NULL"; the
// last field, at 29, needs a record of 33 bytes.
QString version_at(const SnCodeInfo &record, int offset)
{
    return DeviceLabels::get_format_ver_from_raw(record_to_bytes(record).mid(offset, kVersionBytes));
}

}

DeviceLabels::DeviceLabels(const Fields &fields)
    : fields(fields)
{
}

void DeviceLabels::show(const DeviceInfo &info, const SnCodeInfo &record, const LanguageTexts &texts)
{
    fields.model->setText(record_text(info.model, sizeof info.model));
    fields.version->setText(record_text(info.version, sizeof info.version));
    fields.serial->setText(record_text(info.serial, sizeof info.serial));
    fields.type->setText(texts.pan_left_lb_device_box);
    fields.tx1->setText(version_at(record, kTx1VersionAt));
    fields.tx2->setText(version_at(record, kTx2VersionAt));
    fields.rx->setText(version_at(record, kRxVersionAt));
    fields.box->setText(version_at(record, kBoxVersionAt));
    fields.tx1_radio->setText(version_at(record, kTx1RadioAt));
    fields.tx2_radio->setText(version_at(record, kTx2RadioAt));
    fields.rx_radio->setText(version_at(record, kRxRadioAt));
}

void DeviceLabels::reset(const LanguageTexts &texts)
{
    for (QLabel *label : value_labels())
        label->setText(texts.pan_left_lb_msg_wait_refresh);
}

QString DeviceLabels::get_format_ver_from_raw(const QByteArray &raw)
{
    if (raw.size() < kVersionBytes)
        return QStringLiteral("NULL");
    LOG_ENTRY() << "raw version =" << raw;
    QStringList parts;
    for (int i = 0; i < kVersionBytes; ++i) {
        // qint8 makes bytes from 0x80 up negative, and the sign is put back before the hex digits:
        // 01 0A 10 FF gives V1.a.10.-1.
        const int component = qint8(raw.at(i));
        const QString digits = QString::number(qAbs(component), 16);
        parts << (component < 0 ? QLatin1Char('-') + digits : digits);
    }
    return QLatin1Char('V') + parts.join(QLatin1Char('.'));
}

QList<QLabel *> DeviceLabels::value_labels() const
{
    return {fields.type, fields.model, fields.serial,    fields.tx1,       fields.tx2,      fields.rx,
            fields.box,  fields.version, fields.tx1_radio, fields.tx2_radio, fields.rx_radio};
}
