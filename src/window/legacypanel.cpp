#include "window/legacypanel.h"

#include "core/languagetexts.h"
#include "utilities/logentry.h"
#include "process/resulttext.h"
#include "utilities/configs.h"
#include "window/toast.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalBlocker>

namespace {

constexpr int kLegacyToastMsec = 2000;
constexpr int kLegacySuccessToastMsec = 3000;
// A toast that stays until the operator closes it.
constexpr int kUntilClosed = -1;

// A hand-picked upgrade configuration is accepted when its file name contains this.
const char kUpgradeConfigName[] = "K7Q2A_upg.ini";

}

LegacyPanel::LegacyPanel(const Widgets &widgets, const LanguageTexts &texts, const QList<DeviceInfo> &ids,
                         const QList<SnCodeInfo> &records, QWidget *window)
    : QObject(window), parts(widgets), texts(texts), ids(ids), records(records), window(window),
      device_labels(widgets.device)
{
    connect(parts.ports, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LegacyPanel::show_chosen_box);
}

QString LegacyPanel::port() const
{
    return parts.ports->currentText();
}

QString LegacyPanel::config_path() const
{
    return parts.config_path->text();
}

void LegacyPanel::show_ports(const QStringList &ports)
{
    if (ports.isEmpty()) {
        parts.running_status->setText(texts.op_msg_refresh_no_device);
        show_toast(texts.op_msg_refresh_no_device, kLegacyToastMsec);
    }
    {
        const QSignalBlocker quiet(parts.ports);
        parts.ports->clear();
        parts.ports->addItems(ports);
    }
    show_chosen_box(0);
}

void LegacyPanel::show_refresh_end(int found)
{
    parts.progress->setValue(0);
    parts.running_status->setText(texts.op_msg_refresh_finish);
    if (found == 0)
        reset_device_fields();
    else
        show_toast(with_count(texts.op_msg_refresh_have_device, found), kLegacyToastMsec);
}

bool LegacyPanel::take_config_file(const QString &path)
{
    if (path.isEmpty()) {
        show_toast(texts.op_msg_refresh_find_ini_file_failed_no_file, kUntilClosed);
        parts.running_status->setText(texts.op_msg_refresh_find_ini_file_failed_no_file);
        return false;
    }
    const QFileInfo file(path);
    if (!file.fileName().contains(QLatin1String(kUpgradeConfigName))) {
        show_toast(texts.op_msg_refresh_find_ini_file_failed_wrong_file, kUntilClosed);
        parts.running_status->setText(texts.op_msg_refresh_find_ini_file_failed_wrong_file);
        parts.config_path->clear();
        return false;
    }
    parts.running_status->setText(texts.op_msg_refresh_find_ini_file_succeed);
    parts.config_path->setText(path);
    Configs::get_instance()->set_last_path(file.absolutePath());
    LOG_ENTRY() << "get_upg_dir succeed path is" << path;
    return true;
}

void LegacyPanel::show_burn_progress(int value)
{
    parts.progress->setValue(value);
    parts.running_status->setText(texts.op_msg_burning);
}

void LegacyPanel::show_burn_result(EngineResult result, LinkError cause, int seconds)
{
    if (result != EngineResult::kSucceeded) {
        parts.progress->setValue(0);
        const QString reason = transfer_result_text(result, cause, ResultTexts::of_language(texts));
        const QString text = with_count(reason + texts.op_msg_burn_failed_tell_msg, seconds);
        parts.running_status->setText(text);
        show_toast(text, kUntilClosed);
        return;
    }
    const QString text = with_count(texts.error_msg_0, seconds);
    parts.running_status->setText(text);
    show_toast(text, kLegacySuccessToastMsec);
}

void LegacyPanel::reset_device_fields()
{
    device_labels.reset(texts);
}

void LegacyPanel::show_chosen_box(int index)
{
    // A combo box reports -1 when it has no current row, and the two lists may differ in length,
    // so the index is checked against both before at().
    if (index < 0 || index >= ids.size() || index >= records.size())
        reset_device_fields();
    else
        device_labels.show(ids.at(index), records.at(index), texts);
}

void LegacyPanel::show_toast(const QString &text, int msec)
{
    const QPoint at = window->pos();
    Toast *toast = msec == kUntilClosed ? new Toast(at.x(), at.y(), text, true, window)
                                        : new Toast(at.x(), at.y(), text, msec, true, window);
    toast->setAttribute(Qt::WA_DeleteOnClose);
    toast->open();
}
