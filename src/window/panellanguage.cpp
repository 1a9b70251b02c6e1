#include "window/panellanguage.h"
#include "ui_mainwindowwidget.h"

#include "core/languagetexts.h"
#include "utilities/logentry.h"
#include "station/stationtexts.h"
#include "utilities/configs.h"
#include "window/screenfit.h"

#include <QPixmap>
#include <QProgressBar>

namespace {

const char kContactAddress[] = "support@k7q2.example";
const char kContactPicture[] = ":/pic/pic/u36.png";
constexpr int kContactPictureSize = 150;
// Both rectangles are in the form's unscaled 1200 x 805 coordinates: the line reaches 700 + 491 =
// 1191 across, the picture 996 + 150 = 1146 across and 559 + 150 = 709 down.
const QRect kContactLineGeometry(700, 708, 491, 24);
const QRect kContactPictureGeometry(996, 559, kContactPictureSize, kContactPictureSize);

}

// Both pointers are borrowed: nothing here deletes them, so the form and the ScreenFit must
// outlive this object.
PanelLanguage::PanelLanguage(Ui::MainWindowWidget *ui, ScreenFit *screen_fit)
    : ui(ui), screen_fit(screen_fit)
{
}

// This also puts the status lines back to idle through show_idle(), so a device or a result on
// display is overwritten and has to be shown again afterwards.
void PanelLanguage::apply(const LanguageTexts &texts)
{
    apply_captions(texts);
    apply_buttons(texts);
    show_idle(texts);
    apply_tooltips(texts);
    apply_accessible_names(texts);
}

void PanelLanguage::fill_language_list()
{
    Configs *configs = Configs::get_instance();
    if (!configs->file_exist())
        return;
    // A count that does not convert to a number becomes 0, and the loop then adds nothing.
    const int count = configs->get_raw_data("language_conf", "lang_cnt").toInt();
    // The keys are the numbers "0" to count - 1, so in a box that starts empty an entry's index is
    // also its language number, which the selection below relies on. The box is not cleared first,
    // so a second call would append the list again.
    for (int index = 0; index < count; ++index)
        ui->cb_panel_lang_select->addItem(configs->get_raw_data("language_conf", QString::number(index)).toString());
    ui->cb_panel_lang_select->setCurrentIndex(configs->get_last_lang());
}

// The start language follows the product model, whatever was chosen last
// time, unless the operator chose one in an earlier session.
int PanelLanguage::load_start_language(LanguageTexts &texts)
{
    Configs *configs = Configs::get_instance();
    const QString model = configs->get_raw_data("app", "app_modal").toString();
    // The model's language is written first and the operator's choice saved after it, so the
    // choice prevails. With a model mapped to 1 and an available choice of 2, 1 is stored and then
    // 2 is saved. Reversing the steps would lose the choice.
    configs->set_raw_data("language_conf", "last_lang", configs->get_raw_data("app_lang", model).toString());
    const int chosen = configs->get_chosen_language();
    // A negative number counts as no choice, while 0 is a real language. A choice whose language
    // does not exist is passed over, and the model's language stands.
    if (chosen >= 0 && texts.check_lang_exist(chosen))
        configs->save_last_language(chosen);
    const int language = configs->get_last_lang();
    LOG_ENTRY() << "last lang is" << language;
    texts.load_language(language);
    return language;
}

void PanelLanguage::apply_captions(const LanguageTexts &texts)
{
    ui->lb_top_pan_company_name->setText(texts.pan_top_company_name);
    ui->lb_top_pan_show_lang->setText(texts.pan_top_show_lang);
    ui->lb_pan_left_device_box_caption->setText(texts.pan_left_lb_device_box);
    ui->lb_pan_left_device_flash_caption->setText(texts.pan_left_lb_device_flash);
    ui->lb_pan_left_device_modal_caption->setText(texts.pan_left_lb_device_version);
    ui->lb_pan_left_device_rx_caption->setText(texts.pan_left_lb_device_rx);
    // The numbering is not in row order: the rx row takes sn3, while the tx1 and tx2 rows further
    // down take sn1 and sn2.
    ui->lb_pan_left_device_rx_rtx_caption->setText(texts.pan_left_lb_device_sn3);
    ui->lb_pan_left_device_series_caption->setText(texts.pan_left_lb_device_sn);
    ui->lb_pan_left_device_tx1_caption->setText(texts.pan_left_lb_device_tx1);
    ui->lb_pan_left_device_tx2_caption->setText(texts.pan_left_lb_device_tx2);
    ui->lb_pan_left_device_tx1_rtx_caption->setText(texts.pan_left_lb_device_sn1);
    ui->lb_pan_left_device_tx2_rtx_caption->setText(texts.pan_left_lb_device_sn2);
    ui->lb_pan_left_device_type_caption->setText(texts.pan_left_lb_device_type);
    ui->lb_right_pan_device_caption->setText(texts.pan_right_lb_connect);
    ui->lb_right_pan_status_caption->setText(texts.pan_right_lb_status_bar);
    ui->lb_show_pro_status->setText(texts.pan_right_lb_progress);
    ui->lb_new_dev_type_left->setText(texts.pan_left_lb_device_type);
    ui->lb_new_dev_ver_left->setText(texts.pan_left_lb_device_version);
    ui->lb_new_status_left->setText(texts.pan_right_lb_status_bar);
}

void PanelLanguage::apply_buttons(const LanguageTexts &texts)
{
    // The station button's caption comes from a separate set of texts, loaded here by the index in
    // `texts`, so `texts` must already hold its language when this runs.
    StationTexts station_texts;
    station_texts.load_language(texts.lang_index);
    ui->btn_station->setText(station_texts.text(QStringLiteral("station_mode")));
    ui->btn_refresh_device->setText(texts.pan_right_btn_refresh);
    ui->btn_get_upg_dir->setText(texts.pan_right_btn_open_ini);
    ui->btn_start_burn->setText(texts.pan_right_btn_start_burn);
    ui->btn_new_refresh->setText(texts.pan_right_btn_refresh);
    ui->btn_new_start_upg->setText(texts.pan_right_btn_start_burn);
}

void PanelLanguage::apply_tooltips(const LanguageTexts &texts)
{
    ui->btn_show_help->setToolTip(texts.tooltip_btn_show_help);
    ui->btn_close_window->setToolTip(texts.tooltip_btn_close_window);
    ui->btn_minimize_window->setToolTip(texts.tooltip_btn_minimize_window);
    ui->btn_start_burn->setToolTip(texts.tooltip_btn_start_burn);
    ui->btn_refresh_device->setToolTip(texts.tooltip_btn_refresh_device);
    ui->btn_new_help->setToolTip(texts.tooltip_btn_show_help);
    ui->btn_new_refresh->setToolTip(texts.tooltip_btn_refresh_device);
    ui->btn_new_start_upg->setToolTip(texts.tooltip_btn_start_burn);
    ui->cb_panel_lang_select->setToolTip(texts.tooltip_cb_lang_select);
}

// A screen reader reads a control's name: the drawn signs (×, ━, ?) and the
// bars and the picture, which show no words, get theirs in the language.
void PanelLanguage::apply_accessible_names(const LanguageTexts &texts)
{
    ui->btn_close_window->setAccessibleName(texts.tooltip_btn_close_window);
    ui->btn_minimize_window->setAccessibleName(texts.tooltip_btn_minimize_window);
    ui->btn_new_help->setAccessibleName(texts.tooltip_btn_show_help);
    ui->btn_show_help->setAccessibleName(texts.tooltip_btn_show_help);
    ui->btn_direct_burn->setAccessibleName(texts.op_msg_a11y_direct_burn);
    ui->cb_show_valid_com->setAccessibleName(texts.pan_right_lb_connect);
    ui->le_show_dir_select->setAccessibleName(texts.op_msg_refresh_find_ini_file);
    ui->lb_top_pan_logo->setAccessibleName(texts.pan_top_company_name);
    ui->cb_panel_lang_select->setAccessibleName(texts.pan_top_show_lang);
    // The box has both: the name says what the control is, and the description adds the longer
    // hint from its tool tip.
    ui->cb_panel_lang_select->setAccessibleDescription(texts.tooltip_cb_lang_select);
    for (QProgressBar *bar : {ui->pb_new_progress, ui->pgb_show_upg_status})
        bar->setAccessibleName(texts.pan_right_lb_progress);
}

// Nothing has been tried yet: no box, and the tool waits for the operator.
void PanelLanguage::show_idle(const LanguageTexts &texts)
{
    ui->lb_show_running_status->setText(texts.op_msg_status_idle);
    ui->lb_new_device->setText(texts.pan_left_lb_msg_wait_refresh);
    ui->lb_new_dev_ver->setText(texts.pan_left_lb_msg_wait_refresh);
    ui->lb_new_status->setText(texts.op_msg_status_idle);
    // Emptied so that the reason and advice of an earlier failure do not stay beside the idle
    // status.
    ui->lb_new_failure_reason->clear();
    ui->lb_new_next_step->clear();
}

// Chinese shows the contact picture with the address under it; every other
// language shows one line.
void PanelLanguage::show_contact(const LanguageTexts &texts, int language)
{
    const QString line = texts.op_msg_contact_us + QLatin1Char(' ') + QString::fromLatin1(kContactAddress);
    // Language 0 is Chinese. Each branch sets the geometry, scaling, content, accessible name and
    // address label anew, because the label may still be in the other branch's state; a setting
    // added to one needs its counterpart in the other.
    if (language != 0) {
        // The rectangle goes through ScreenFit because it is in unscaled form coordinates, which
        // would be wrong on a window shrunk to a smaller screen.
        screen_fit->set_design_geometry(ui->lb_new_contact, kContactLineGeometry);
        ui->lb_new_contact->setScaledContents(false);
        ui->lb_new_contact->setText(line);
        // Clears the name the picture branch gave, so that a screen reader goes back to the
        // label's own text.
        ui->lb_new_contact->setAccessibleName(QString());
        ui->lb_new_contact_address->hide();
        return;
    }
    ui->lb_new_contact->clear();
    screen_fit->set_design_geometry(ui->lb_new_contact, kContactPictureGeometry);
    // The picture follows the label when the window is scaled to its screen.
    ui->lb_new_contact->setScaledContents(true);
    ui->lb_new_contact->setPixmap(QPixmap(kContactPicture).scaled(kContactPictureSize, kContactPictureSize,
                                                                  Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ui->lb_new_contact_address->setText(line);
    ui->lb_new_contact_address->show();
    // A picture has no text to read out, so the label is named with the same line that stands
    // under it.
    ui->lb_new_contact->setAccessibleName(line);
}
