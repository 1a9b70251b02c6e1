#include "window/legacypanel.h"
#include "ui_mainwindowwidget.h"

#include "core/languagetexts.h"
#include "utilities/logentry.h"
#include "process/resulttext.h"
#include "utilities/configs.h"
#include "window/toast.h"

#include <QFileInfo>
#include <QSignalBlocker>

namespace {

constexpr int kLegacyToastMsec = 2000;
constexpr int kLegacySuccessToastMsec = 3000;
// A toast that stays until the operator closes it.
constexpr int kUntilClosed = -1;

// A hand-picked upgrade configuration is accepted when its file name contains this.
const char kUpgradeConfigName[] = "K7Q2A_upg.ini";

}

LegacyPanel::LegacyPanel(Ui::MainWindowWidget *ui, const LanguageTexts &texts, const QList<DeviceInfo> &ids,
                         const QList<SnCodeInfo> &records, QWidget *window)
    : QObject(window), ui(ui), texts(texts), ids(ids), records(records), window(window),
      device_labels({ui->lb_show_type_text, ui->lb_show_model_text, ui->lb_show_version_text, ui->lb_show_serial_text,
                     ui->lb_show_version_tx1, ui->lb_show_version_tx2, ui->lb_show_version_rx, ui->lb_show_version_box,
                     ui->lb_show_tx1_rtx, ui->lb_show_tx2_rtx, ui->lb_show_rx_rtx})
{
    connect(ui->cb_show_valid_com, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LegacyPanel::show_chosen_box);
}

QString LegacyPanel::port() const
{
    return ui->cb_show_valid_com->currentText();
}

QString LegacyPanel::config_path() const
{
    return ui->le_show_dir_select->text();
}

void LegacyPanel::show_ports(const QStringList &ports)
{
    if (ports.isEmpty()) {
        ui->lb_show_running_status->setText(texts.op_msg_refresh_no_device);
        show_toast(texts.op_msg_refresh_no_device, kLegacyToastMsec);
    }
    {
        const QSignalBlocker quiet(ui->cb_show_valid_com);
        ui->cb_show_valid_com->clear();
        ui->cb_show_valid_com->addItems(ports);
    }
    show_chosen_box(0);
}

void LegacyPanel::show_refresh_end(int found)
{
    ui->pgb_show_upg_status->setValue(0);
    ui->lb_show_running_status->setText(texts.op_msg_refresh_finish);
    if (found == 0)
        reset_device_fields();
    else
        show_toast(with_count(texts.op_msg_refresh_have_device, found), kLegacyToastMsec);
}

bool LegacyPanel::take_config_file(const QString &path)
{
    if (path.isEmpty()) {
        show_toast(texts.op_msg_refresh_find_ini_file_failed_no_file, kUntilClosed);
        ui->lb_show_running_status->setText(texts.op_msg_refresh_find_ini_file_failed_no_file);
        return false;
    }
    const QFileInfo file(path);
    if (!file.fileName().contains(QLatin1String(kUpgradeConfigName))) {
        show_toast(texts.op_msg_refresh_find_ini_file_failed_wrong_file, kUntilClosed);
        ui->lb_show_running_status->setText(texts.op_msg_refresh_find_ini_file_failed_wrong_file);
        ui->le_show_dir_select->clear();
        return false;
    }
    ui->lb_show_running_status->setText(texts.op_msg_refresh_find_ini_file_succeed);
    ui->le_show_dir_select->setText(path);
    Configs::get_instance()->set_last_path(file.absolutePath());
    LOG_ENTRY() << "get_upg_dir succeed path is" << path;
    return true;
}

void LegacyPanel::show_burn_progress(int value)
{
    ui->pgb_show_upg_status->setValue(value);
    ui->lb_show_running_status->setText(texts.op_msg_burning);
}

void LegacyPanel::show_burn_result(EngineResult result, LinkError cause, int seconds)
{
    if (result != EngineResult::kSucceeded) {
        ui->pgb_show_upg_status->setValue(0);
        const QString reason = transfer_result_text(result, cause, ResultTexts::of_language(texts));
        const QString text = with_count(reason + texts.op_msg_burn_failed_tell_msg, seconds);
        ui->lb_show_running_status->setText(text);
        show_toast(text, kUntilClosed);
        return;
    }
    const QString text = with_count(texts.error_msg_0, seconds);
    ui->lb_show_running_status->setText(text);
    show_toast(text, kLegacySuccessToastMsec);
}

void LegacyPanel::reset_device_fields()
{
    device_labels.reset(texts);
}

void LegacyPanel::show_chosen_box(int index)
{
    if (index < 0 || index >= ids.size() || index >= records.size())
        reset_device_fields();
    else
        device_labels.show(ids.at(index), records.at(index), texts);
}

void LegacyPanel::show_toast(const QString &text, int msec)
{
    const QPoint at = window->pos();
    if (msec == kUntilClosed) {
        Toast toast(at.x(), at.y(), text, true);
        toast.exec();
        return;
    }
    Toast toast(at.x(), at.y(), text, msec, true);
    toast.exec();
}
