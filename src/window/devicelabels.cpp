#include "window/devicelabels.h"
#include "ui_mainwindowwidget.h"

#include "core/languagetexts.h"
#include "utilities/logentry.h"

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

QString record_text(const char *field, size_t size)
{
    return QString::fromUtf8(field, int(strnlen(field, size)));
}

QString version_at(const SnCodeInfo &record, int offset)
{
    return DeviceLabels::get_format_ver_from_raw(record_to_bytes(record).mid(offset, kVersionBytes));
}

}

DeviceLabels::DeviceLabels(Ui::MainWindowWidget *ui)
    : ui(ui)
{
}

void DeviceLabels::show(const DeviceInfo &info, const SnCodeInfo &record, const LanguageTexts &texts)
{
    ui->lb_show_model_text->setText(record_text(info.model, sizeof info.model));
    ui->lb_show_version_text->setText(record_text(info.version, sizeof info.version));
    ui->lb_show_serial_text->setText(record_text(info.serial, sizeof info.serial));
    ui->lb_show_type_text->setText(texts.pan_left_lb_device_box);
    ui->lb_show_version_tx1->setText(version_at(record, kTx1VersionAt));
    ui->lb_show_version_tx2->setText(version_at(record, kTx2VersionAt));
    ui->lb_show_version_rx->setText(version_at(record, kRxVersionAt));
    ui->lb_show_version_box->setText(version_at(record, kBoxVersionAt));
    ui->lb_show_tx1_rtx->setText(version_at(record, kTx1RadioAt));
    ui->lb_show_tx2_rtx->setText(version_at(record, kTx2RadioAt));
    ui->lb_show_rx_rtx->setText(version_at(record, kRxRadioAt));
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
        const int component = qint8(raw.at(i));
        const QString digits = QString::number(qAbs(component), 16);
        parts << (component < 0 ? QLatin1Char('-') + digits : digits);
    }
    return QLatin1Char('V') + parts.join(QLatin1Char('.'));
}

QList<QLabel *> DeviceLabels::value_labels() const
{
    return {ui->lb_show_type_text,   ui->lb_show_model_text,  ui->lb_show_serial_text, ui->lb_show_version_tx1,
            ui->lb_show_version_tx2, ui->lb_show_version_rx,  ui->lb_show_version_box, ui->lb_show_version_text,
            ui->lb_show_tx1_rtx,     ui->lb_show_tx2_rtx,     ui->lb_show_rx_rtx};
}
