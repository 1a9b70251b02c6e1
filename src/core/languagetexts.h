#ifndef LANGUAGETEXTS_H
#define LANGUAGETEXTS_H

#include <QString>
#include <QStringList>

class Configs;

// Every text the window shows, in one language. Starts with the built-in
// Chinese texts; load_language() replaces all of them from the group
// "language_<index>" of the settings file, where an absent key gives an empty
// text, so a half-translated language shows its gaps instead of hiding them.
// The texts the tool gained later are the exception: a settings file written
// before them lacks their keys, so each takes an older text of the same
// language in their place, or its built-in text where no older one says it.
class LanguageTexts
{
public:
    static constexpr int kTextCount = 141;
    static constexpr int kErrorMessageCount = 11;

    LanguageTexts();

    bool check_lang_exist(int index) const;
    int load_language(int index);
    bool lang_exist() const;

    // The text keys in record order, and the text of one key (empty for an
    // unknown key), for code that walks every text.
    static QStringList text_keys();
    QString text(const QString &key) const;

    int lang_index = 0;

    QString pan_left_lb_msg_wait_refresh;
    QString pan_left_lb_device_type;
    QString pan_left_lb_device_version;
    QString pan_left_lb_device_sn;
    QString pan_left_lb_device_tx1;
    QString pan_left_lb_device_tx2;
    QString pan_left_lb_device_rx;
    QString pan_left_lb_device_box;
    QString pan_left_lb_device_flash;
    QString pan_left_lb_device_sn1;
    QString pan_left_lb_device_sn2;
    QString pan_left_lb_device_sn3;
    QString pan_right_lb_connect;
    QString pan_right_lb_progress;
    QString pan_right_lb_status_bar;
    QString pan_right_btn_refresh;
    QString pan_right_btn_open_ini;
    QString pan_right_btn_start_burn;
    QString pan_top_company_name;
    QString pan_top_show_lang;
    QString tooltip_btn_show_help;
    QString tooltip_btn_close_window;
    QString tooltip_btn_minimize_window;
    QString tooltip_btn_start_burn;
    QString tooltip_btn_refresh_device;
    QString op_msg_refresh_no_device;
    QString op_msg_refresh_finish;
    QString op_msg_refresh_have_device;
    QString op_msg_refresh_find_ini_file;
    QString op_msg_refresh_find_ini_file_config;
    QString op_msg_refresh_find_ini_file_failed_no_file;
    QString op_msg_refresh_find_ini_file_failed_wrong_file;
    QString op_msg_refresh_find_ini_file_succeed;
    QString op_msg_burn_failed_tell_msg;
    QString op_msg_open_help_title;
    QString op_msg_status_idle;
    QString op_msg_refreshing;
    QString op_msg_burning;
    QString main_use_help;
    QString error_msg_0;
    QString error_msg_1;
    QString error_msg_2;
    QString error_msg_3;
    QString error_msg_4;
    QString error_msg_5;
    QString error_msg_6;
    QString error_msg_7;
    QString error_msg_8;
    QString error_msg_9;
    QString error_msg_10;
    // The verified end ("%d": seconds of the whole run); falls back to error_msg_0.
    QString op_msg_upgrade_verified;
    // What a running upgrade does ("%d": seconds since it started); each falls
    // back to op_msg_burning.
    QString op_msg_stage_preparing;
    QString op_msg_stage_burning;
    QString op_msg_stage_waiting_for_box;
    QString op_msg_stage_following_box;
    QString op_msg_stage_verifying;
    // Why an upgrade failed after its package was delivered; each falls back to error_msg_10.
    QString op_msg_fail_box_not_back;
    QString op_msg_fail_box_reported;
    QString op_msg_fail_box_silent;
    QString op_msg_fail_versions;
    // The version check found no unit whose version it could compare, so
    // nothing is confirmed; falls back to error_msg_10.
    QString op_msg_check_nothing_compared;
    // The last packet went out but its acknowledgement never came, and the
    // box could not be seen to have taken the package; keeps its built-in text.
    QString op_msg_package_maybe_taken;
    // The question before closing in the middle of an upgrade, and what
    // closing means for the box; each keeps its built-in text.
    QString op_msg_close_title;
    QString op_msg_close_during_burn;
    QString op_msg_close_during_box_upgrade;
    QString op_msg_close_confirm;
    QString op_msg_close_cancel;
    // What a running upgrade waits for ("%d": seconds since the run started);
    // each falls back to the text of its stage.
    QString op_msg_wait_port_back;
    QString op_msg_wait_box_ready;
    QString op_msg_wait_box_report;
    QString op_msg_wait_port_reopen;
    // Why a firmware set was refused before anything was sent ("%1": the
    // signer's short fingerprint, the altered file, or the set's model;
    // "%2": the box's model); each falls back to error_msg_10.
    QString op_msg_firmware_unsigned;
    QString op_msg_firmware_untrusted;
    QString op_msg_firmware_altered;
    QString op_msg_firmware_model_mismatch;
    QString op_msg_firmware_outside;
    QString op_msg_firmware_rollback;
    QString op_msg_firmware_expired;
    QString op_msg_firmware_revoked;
    QString op_msg_security_setting_unknown;
    // An unsigned set upgraded because the settings allow it; keeps its
    // built-in text in a settings file without the key.
    QString op_msg_firmware_unchecked;
    // The direct burn dialog; each keeps its built-in text. The file texts end
    // where the file's path follows; "%1" and "%2" of the too-large text are
    // the file's size and the limit, of the success text the file's name, its
    // size and the seconds taken.
    QString op_msg_direct_waiting;
    QString op_msg_direct_start;
    QString op_msg_direct_burning;
    QString op_msg_direct_choose_file;
    QString op_msg_direct_file_filter;
    QString op_msg_direct_no_path;
    QString op_msg_direct_no_engine;
    QString op_msg_direct_prepare_failed;
    QString op_msg_direct_path_placeholder;
    QString op_msg_direct_port_caption;
    QString op_msg_direct_no_port;
    QString op_msg_direct_foreign_file;
    QString op_msg_direct_file_missing;
    QString op_msg_direct_file_directory;
    QString op_msg_direct_file_not_regular;
    QString op_msg_direct_file_unreadable;
    QString op_msg_direct_file_empty;
    QString op_msg_direct_file_too_large;
    QString op_msg_direct_succeeded;
    // Why six presses did not open the direct burn.
    QString op_msg_direct_refused_running;
    // The visible panel's language choice and its help (the help of the older
    // panel stays main_use_help).
    QString tooltip_cb_lang_select;
    QString main_use_help_panel;
    // The headline of a failed end, by where the run stopped; the seconds it
    // ran ("%d"); and what to do next, by the kind of failure.
    QString op_msg_fail_head_preparing;
    QString op_msg_fail_head_firmware;
    QString op_msg_fail_head_burning;
    QString op_msg_fail_head_port;
    QString op_msg_fail_head_box_not_back;
    QString op_msg_fail_head_box_reported;
    QString op_msg_fail_head_box_silent;
    QString op_msg_fail_head_versions;
    QString op_msg_fail_ran;
    QString op_msg_hint_retry;
    QString op_msg_hint_box_silent;
    QString op_msg_hint_port_lost;
    QString op_msg_hint_port_not_opened;
    QString op_msg_hint_box_not_back;
    QString op_msg_hint_port_forbidden;
    QString op_msg_hint_port_held;
    // After a wait's text: what is left of its bound ("%d": seconds).
    QString op_msg_wait_left;
    // The caption of the contact address.
    QString op_msg_contact_us;
    // The direct burn sends the chosen file as it is: no signed set vouches for it.
    QString op_msg_direct_unchecked;

    // The box's port came back after its restart but the box never answered:
    // headline, reason and next step.
    QString op_msg_fail_head_box_back_silent;
    QString op_msg_fail_box_back_silent;
    QString op_msg_hint_box_back_silent;
    // The next step for each reason a firmware set is refused ("%1": the
    // signer's short fingerprint, the altered file or the set's model; "%2":
    // the model whose signed set to ask for), and for a reason without one.
    QString op_msg_hint_firmware_unsigned;
    QString op_msg_hint_firmware_untrusted;
    QString op_msg_hint_firmware_altered;
    QString op_msg_hint_firmware_model_mismatch;
    QString op_msg_hint_firmware_other;

    // The unit whose version was not confirmed ("%1"), what it reports ("%2") and what was packed ("%3").
    QString op_msg_fail_unit_differs;
    QString op_msg_fail_unit_silent;

    // Beside a control that waits for the run under way to end.
    QString op_msg_tip_after_run;

    // While the package goes out: its pace ("%1": KB/s) and the time left ("%2"), and what to do when it crawls.
    QString op_msg_send_pace_seconds;
    QString op_msg_send_pace_minutes;
    QString op_msg_hint_send_slow;

    // What a screen reader names the hidden entry to the direct burn.
    QString op_msg_a11y_direct_burn;

    // The box's own version, as the panel and the station's tiles show it,
    // told apart from its units' versions ("%1" before, "%2" after a run),
    // and the heading of the list of every unit's versions.
    QString op_msg_version_own;
    QString op_msg_case_unit_versions;
    QString op_msg_unit_versions;

    // A transfer that failed because the box's port went away, where the
    // engine's answer alone would read as a box that kept silent.
    QString op_msg_burn_port_gone;

    // error_msg_0 .. error_msg_10: the negated result of an upgrade indexes it.
    QStringList error_msgs;

private:
    void rebuild_error_msgs();

    Configs *configs;
    bool language_present = true;
};

// A text of a language with its "%d" standing for count (seconds, boxes).
QString with_count(QString text, int count);

#endif
