/*
 * Holds the texts of the user interface in one language at a time and fills them from built-in
 * Chinese texts or from a numbered group of the settings. A static table ties each settings key to
 * a QString field, a built-in text and a fallback; the constructor, load_language(), text() and
 * text_keys() walk that table. The constructor sets the built-in texts, and load_language() later
 * overwrites every field. The error texts are also kept as a list of copies, so both rebuild that
 * list after the fields are filled.
 */
#include "core/languagetexts.h"

#include "utilities/configs.h"

namespace {

const char kGroupPrefix[] = "language_";
// Read through reads_as_nonzero(): the entry must hold a whole number other than 0, and a group
// that has texts but lacks this entry counts as not present.
const char kPresenceKey[] = "lan_is_exist";

// One row of the table below. The table's size is fixed by kTextCount, so a new row needs that
// count raised with it: a row too many does not compile, while a row too few leaves a zeroed entry
// whose null member pointer the loops would follow.
struct TextField
{
    // The name looked up in the settings, which need not match the field:
    // "pan_left_lb_msg_waite_refresh" fills pan_left_lb_msg_wait_refresh. Respelling a key here
    // makes every settings group that uses the old spelling lack that text.
    const char *key;
    // A pointer to member, so that one constant table serves any LanguageTexts object; it is
    // applied with this->*.
    QString LanguageTexts::*field;
    // Decoded with QString::fromUtf8(), so the literals must reach the program as UTF-8 bytes.
    const char *built_in;
    // The key whose text stands in when a language group lacks this one.
    const char *fallback;
};

// Stands for the text's own built-in text as its fallback.
const char kOwnBuiltIn[] = "";

// A text every language group is expected to have. With no fallback, a group that lacks the key
// leaves the field empty; the built-in text shows only until the first load_language().
#define TEXT_FIELD(key, name, built_in) TextField{key, &LanguageTexts::name, built_in, nullptr}
// A text that borrows another key's text when the group lacks its own. The fallback is a key, not
// a field, and is looked up while the program runs: the compiler does not notice a misspelt one,
// and the text would then be empty. After load_language() the built-in text of such a row is no
// longer used.
#define LATER_TEXT_FIELD(key, name, built_in, fallback) TextField{key, &LanguageTexts::name, built_in, fallback}
// For texts with no older text that could stand in. A group that lacks the key shows the built-in
// Chinese text, whatever language the rest of the group is in.
#define BUILT_IN_LATER_TEXT_FIELD(key, name, built_in) TextField{key, &LanguageTexts::name, built_in, kOwnBuiltIn}

// Record order, which is also the order of the window's tables.
const TextField kTextFields[LanguageTexts::kTextCount] = {
    TEXT_FIELD("pan_left_lb_msg_waite_refresh", pan_left_lb_msg_wait_refresh, "未连接"),
    TEXT_FIELD("pan_left_lb_device_type", pan_left_lb_device_type, "设备型号:"),
    TEXT_FIELD("pan_left_lb_device_modal", pan_left_lb_device_version, "版本号:"),
    TEXT_FIELD("pan_left_lb_device_sn", pan_left_lb_device_sn, "设备序列号:"),
    TEXT_FIELD("pan_left_lb_device_tx1", pan_left_lb_device_tx1, "TX1:"),
    TEXT_FIELD("pan_left_lb_device_tx2", pan_left_lb_device_tx2, "TX2:"),
    TEXT_FIELD("pan_left_lb_device_rx", pan_left_lb_device_rx, "RX:"),
    TEXT_FIELD("pan_left_lb_device_box", pan_left_lb_device_box, "收纳盒:"),
    TEXT_FIELD("pan_left_lb_device_flash", pan_left_lb_device_flash, "Flash:"),
    TEXT_FIELD("pan_left_lb_device_sn1", pan_left_lb_device_sn1, "SN1:"),
    TEXT_FIELD("pan_left_lb_device_sn2", pan_left_lb_device_sn2, "SN2:"),
    TEXT_FIELD("pan_left_lb_device_sn3", pan_left_lb_device_sn3, "SN3:"),
    TEXT_FIELD("pan_right_lb_connect", pan_right_lb_connect, "连接设备"),
    TEXT_FIELD("pan_right_lb_progress", pan_right_lb_progress, "进度"),
    TEXT_FIELD("pan_right_lb_status_bar", pan_right_lb_status_bar, "状态"),
    TEXT_FIELD("pan_right_btn_refresh", pan_right_btn_refresh, "刷新"),
    TEXT_FIELD("pan_right_btn_open_ini", pan_right_btn_open_ini, "打开文件"),
    TEXT_FIELD("pan_right_btn_start_burn", pan_right_btn_start_burn, "升级"),
    TEXT_FIELD("pan_top_company_name", pan_top_company_name, "澜舟远科技有限公司"),
    TEXT_FIELD("pan_top_show_lang", pan_top_show_lang, "语言:"),
    TEXT_FIELD("tooltip_btn_show_help", tooltip_btn_show_help, "查看使用帮助"),
    TEXT_FIELD("tooltip_btn_close_window", tooltip_btn_close_window, "关闭软件"),
    TEXT_FIELD("tooltip_btn_minimize_window", tooltip_btn_minimize_window, "最小化"),
    TEXT_FIELD("tooltip_btn_start_burn", tooltip_btn_start_burn, "开始烧录"),
    TEXT_FIELD("tooltip_btn_refresh_device", tooltip_btn_refresh_device, "刷新设备"),
    TEXT_FIELD("op_msg_refresh_no_device", op_msg_refresh_no_device, "刷新超时或无设备接入，未获得有效设备信息"),
    TEXT_FIELD("op_msg_refresh_finish", op_msg_refresh_finish, "刷新完成"),
    TEXT_FIELD("op_msg_refresh_have_device", op_msg_refresh_have_device, "刷新成功，共刷到%d个设备"),
    TEXT_FIELD("op_msg_refresh_find_ini_file", op_msg_refresh_find_ini_file, "选择升级配置文件"),
    TEXT_FIELD("op_msg_refresh_find_ini_file_config", op_msg_refresh_find_ini_file_config, "升级配置文件 (*.ini)"),
    TEXT_FIELD("op_msg_refresh_find_ini_file_faild_no_file", op_msg_refresh_find_ini_file_failed_no_file, "文件选择失败, 请确认已经选择好文件"),
    TEXT_FIELD("op_msg_refresh_find_ini_file_faild_wrong_file", op_msg_refresh_find_ini_file_failed_wrong_file,
               "文件选择错误，请正确选择解压的升级包中的K7Q2A_upg.ini文件以确保升级配置正确"),
    TEXT_FIELD("op_msg_refresh_find_ini_file_succeed", op_msg_refresh_find_ini_file_succeed, "文件选择成功"),
    TEXT_FIELD("op_msg_burn_faild_tell_msg", op_msg_burn_failed_tell_msg, "，过程耗时 %d 秒, 请重新升级"),
    TEXT_FIELD("op_msg_open_help_title", op_msg_open_help_title, "使用方法和错误提示(可滚动):"),
    TEXT_FIELD("op_msg_status_idle", op_msg_status_idle, "等待操作中"),
    TEXT_FIELD("op_msg_refreshing", op_msg_refreshing, "刷新中"),
    TEXT_FIELD("op_msg_burning", op_msg_burning, "升级中"),
    TEXT_FIELD("main_use_help", main_use_help,
               "  1. 点击刷新按钮，刷新出我司设备，确定好要升级的设备端口号是正确的\r\n\r\n"
               "  2. 点击升级配置，选择解压出的升级文件夹中的K7Q2A_upg.ini文件\r\n\r\n"
               "  3. 点击开始烧录，耐心等待升级包烧录至收纳盒中并等待收纳盒升级成功\r\n\r\n\n"
               "烧录错误信息提示:\n\r\n"
               "  1. 设备断开: 设备在烧录中被断开（拔出USB线）或者收纳盒关机\r\n\r\n"
               "  2. 收纳盒未回应: 收纳盒在烧录中可能关机\r\n\r\n"
               "  3. 升级配置打开失败: 未选择对升级包中的K7Q2A_upg.ini文件\r\n\r\n"),
    TEXT_FIELD("error_msg_0", error_msg_0, "烧录成功，耗时%d 秒, 等待收纳盒升级"),
    TEXT_FIELD("error_msg_1", error_msg_1, "烧录失败，升级配置打开失败"),
    TEXT_FIELD("error_msg_2", error_msg_2, "烧录失败，组包错误"),
    TEXT_FIELD("error_msg_3", error_msg_3, "烧录失败，等待收纳盒接收超时，可能设备已断开"),
    TEXT_FIELD("error_msg_4", error_msg_4, "烧录失败，串口未打开，可能设备已断开"),
    TEXT_FIELD("error_msg_5", error_msg_5, "烧录失败，发送芯片类型返回错误"),
    TEXT_FIELD("error_msg_6", error_msg_6, "烧录失败，发送升级文件名和大小错误"),
    TEXT_FIELD("error_msg_7", error_msg_7, "烧录失败，文件错误"),
    TEXT_FIELD("error_msg_8", error_msg_8, "烧录失败，组包错误: 升级文件不存在，可能你选的的升级包版本过低"),
    TEXT_FIELD("error_msg_9", error_msg_9, "烧录失败"),
    TEXT_FIELD("error_msg_10", error_msg_10, "烧录失败"),
    LATER_TEXT_FIELD("op_msg_upgrade_verified", op_msg_upgrade_verified, "升级完成，耗时%d 秒", "error_msg_0"),
    LATER_TEXT_FIELD("op_msg_stage_preparing", op_msg_stage_preparing, "正在准备升级，已用时 %d 秒", "op_msg_burning"),
    LATER_TEXT_FIELD("op_msg_stage_burning", op_msg_stage_burning, "正在向收纳盒发送升级包，已用时 %d 秒", "op_msg_burning"),
    LATER_TEXT_FIELD("op_msg_stage_waiting_for_box", op_msg_stage_waiting_for_box, "等待收纳盒重启，已用时 %d 秒", "op_msg_burning"),
    LATER_TEXT_FIELD("op_msg_stage_following_box", op_msg_stage_following_box, "收纳盒正在升级，已用时 %d 秒", "op_msg_burning"),
    LATER_TEXT_FIELD("op_msg_stage_verifying", op_msg_stage_verifying, "正在核对升级后的版本，已用时 %d 秒", "op_msg_burning"),
    LATER_TEXT_FIELD("op_msg_fail_box_not_back", op_msg_fail_box_not_back, "收纳盒重启后没有重新连接", "error_msg_10"),
    LATER_TEXT_FIELD("op_msg_fail_box_reported", op_msg_fail_box_reported, "收纳盒报告升级失败", "error_msg_10"),
    LATER_TEXT_FIELD("op_msg_fail_box_silent", op_msg_fail_box_silent, "收纳盒没有报告升级结束", "error_msg_10"),
    LATER_TEXT_FIELD("op_msg_fail_versions", op_msg_fail_versions, "升级后的版本与升级包不一致", "error_msg_10"),
    LATER_TEXT_FIELD("op_msg_check_nothing_compared", op_msg_check_nothing_compared, "升级未能确认：没有任何单元报告可与升级包比较的版本", "error_msg_10"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_close_title", op_msg_close_title, "现在关闭升级工具？"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_close_during_burn", op_msg_close_during_burn,
                              "升级包正在发送到收纳盒。现在关闭会中断发送：收纳盒只收到部分升级包，不会升级。"
                              "请之后重新打开工具，刷新并再次升级。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_close_during_box_upgrade", op_msg_close_during_box_upgrade,
                              "收纳盒正在升级各个设备。关闭工具不会中断收纳盒的升级，但工具将无法确认升级结果。"
                              "请保持收纳盒连接并通电，直到它重新启动，然后重新打开工具并刷新。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_close_confirm", op_msg_close_confirm, "仍然关闭"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_close_cancel", op_msg_close_cancel, "继续升级"),
    LATER_TEXT_FIELD("op_msg_wait_port_back", op_msg_wait_port_back, "等待收纳盒的串口重新出现，已用时 %d 秒", "op_msg_stage_waiting_for_box"),
    LATER_TEXT_FIELD("op_msg_wait_box_ready", op_msg_wait_box_ready, "等待收纳盒准备就绪，已用时 %d 秒", "op_msg_stage_waiting_for_box"),
    LATER_TEXT_FIELD("op_msg_wait_box_report", op_msg_wait_box_report, "等待收纳盒报告升级状态，已用时 %d 秒", "op_msg_stage_following_box"),
    LATER_TEXT_FIELD("op_msg_wait_port_reopen", op_msg_wait_port_reopen, "等待重新打开收纳盒的串口，已用时 %d 秒", "op_msg_stage_following_box"),
    LATER_TEXT_FIELD("op_msg_firmware_unsigned", op_msg_firmware_unsigned, "固件集未签名（没有 manifest.json），而设置要求签名：未向收纳盒发送任何内容", "error_msg_10"),
    LATER_TEXT_FIELD("op_msg_firmware_untrusted", op_msg_firmware_untrusted, "固件集的签名密钥 %1 不受本工位信任：未向收纳盒发送任何内容", "error_msg_10"),
    LATER_TEXT_FIELD("op_msg_firmware_altered", op_msg_firmware_altered, "固件集已被改动：%1 与签名时不一致，未向收纳盒发送任何内容", "error_msg_10"),
    LATER_TEXT_FIELD("op_msg_firmware_model_mismatch", op_msg_firmware_model_mismatch, "型号不符：固件集适用于 %1，收纳盒报告的型号是 %2，未向收纳盒发送任何内容", "error_msg_10"),
    LATER_TEXT_FIELD("op_msg_firmware_outside", op_msg_firmware_outside, "设置 %1 指向固件集之外：未向收纳盒发送任何内容", "error_msg_10"),
    LATER_TEXT_FIELD("op_msg_firmware_rollback", op_msg_firmware_rollback, "固件集的安全版本 %1 低于本工位已为该型号烧录的 %2（回滚）：未向收纳盒发送任何内容", "error_msg_10"),
    LATER_TEXT_FIELD("op_msg_firmware_expired", op_msg_firmware_expired, "固件集已于 %1 过期：未向收纳盒发送任何内容", "error_msg_10"),
    LATER_TEXT_FIELD("op_msg_firmware_revoked", op_msg_firmware_revoked, "固件集的签名密钥 %1 已被吊销：未向收纳盒发送任何内容", "error_msg_10"),
    LATER_TEXT_FIELD("op_msg_security_setting_unknown", op_msg_security_setting_unknown, "设置 [security] require_signed 的值 %1 无法识别：未向收纳盒发送任何内容", "error_msg_10"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_firmware_unchecked", op_msg_firmware_unchecked, "注意：固件集未签名，按设置未经检查即升级"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_waiting", op_msg_direct_waiting, "烧录需要时间，请耐心等候"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_start", op_msg_direct_start, "开始烧入"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_burning", op_msg_direct_burning, "烧录中"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_choose_file", op_msg_direct_choose_file, "选择升级文件"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_file_filter", op_msg_direct_file_filter, "升级文件 (*.img *.bin)"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_no_path", op_msg_direct_no_path, "文件路径异常！"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_no_engine", op_msg_direct_no_engine, "初始化异常，请关掉刷新出串口后重新打开"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_prepare_failed", op_msg_direct_prepare_failed, "烧录失败"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_path_placeholder", op_msg_direct_path_placeholder, "输入、粘贴或选择升级文件的路径"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_port_caption", op_msg_direct_port_caption, "串口："),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_no_port", op_msg_direct_no_port, "未选择串口：请关闭此窗口，刷新找到收纳盒后再打开"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_foreign_file", op_msg_direct_foreign_file, "文件路径中没有“K7Q2”，不是本产品的升级文件，未采用："),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_file_missing", op_msg_direct_file_missing, "文件不存在："),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_file_directory", op_msg_direct_file_directory, "所选的是文件夹，不是文件："),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_file_not_regular", op_msg_direct_file_not_regular, "所选的不是普通文件："),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_file_unreadable", op_msg_direct_file_unreadable, "文件无法读取："),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_file_empty", op_msg_direct_file_empty, "文件为空，没有可烧录的内容："),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_file_too_large", op_msg_direct_file_too_large, "文件过大：%1 字节，收纳盒最多接收 %2 字节（16 MiB 以下）："),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_succeeded", op_msg_direct_succeeded, "烧录成功：已发送 %1（%2 字节），耗时 %3 秒"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_refused_running", op_msg_direct_refused_running, "正在刷新或升级，直接烧录要等它结束后才能打开"),
    BUILT_IN_LATER_TEXT_FIELD("tooltip_cb_lang_select", tooltip_cb_lang_select, "选择界面语言"),
    BUILT_IN_LATER_TEXT_FIELD("main_use_help_panel", main_use_help_panel,
                              "  1. 用 USB 数据线连接收纳盒并开机。\n\n"
                              "  2. 点击“刷新”：找到的收纳盒显示设备型号和版本号。\n\n"
                              "  3. 点击“升级”：升级包发送到收纳盒，收纳盒重启并自行升级各个设备，工具最后核对版本。"
                              "进度条和其上方的一行显示当前步骤、已用时间和最长等待时间。升级过程中不要拔出收纳盒。\n\n"
                              "  4. 升级成功时状态显示“升级完成”；失败时状态说明在哪一步失败，下方给出原因、用时和下一步该怎么做。\n\n"
                              "  5. 右上角可以选择界面语言，工具会记住您的选择。按 F1 打开本帮助。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_fail_head_preparing", op_msg_fail_head_preparing, "升级配置无法使用"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_fail_head_firmware", op_msg_fail_head_firmware, "固件集未通过检查"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_fail_head_burning", op_msg_fail_head_burning, "发送升级包失败"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_fail_head_port", op_msg_fail_head_port, "无法打开收纳盒的串口"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_fail_head_box_not_back", op_msg_fail_head_box_not_back, "收纳盒没有重新连接"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_fail_head_box_reported", op_msg_fail_head_box_reported, "收纳盒报告升级失败"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_fail_head_box_silent", op_msg_fail_head_box_silent, "收纳盒没有报告升级结束"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_fail_head_versions", op_msg_fail_head_versions, "升级结果未得到确认"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_fail_ran", op_msg_fail_ran, "用时 %d 秒"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_retry", op_msg_hint_retry, "请刷新后重新升级；如果再次失败，请联系我们。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_box_silent", op_msg_hint_box_silent, "收纳盒不再应答：请检查数据线并确认收纳盒已开机，然后刷新并重新升级。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_port_lost", op_msg_hint_port_lost, "收纳盒的串口断开了：请检查数据线和 USB 集线器，重新插上收纳盒，然后刷新并重新升级。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_port_not_opened", op_msg_hint_port_not_opened, "无法打开收纳盒的串口：请确认收纳盒仍然连接着，然后刷新并重新升级。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_box_not_back", op_msg_hint_box_not_back, "收纳盒可能仍在升级：请保持连接并通电，等几分钟后再刷新。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_port_forbidden", op_msg_hint_port_forbidden, "当前用户无权打开串口：请加入 dialout 组或安装 udev 规则，然后重新登录或重新插上收纳盒。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_port_held", op_msg_hint_port_held, "另一个程序占用了串口：请关闭它或等它结束，然后重新升级。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_wait_left", op_msg_wait_left, "，最多还需 %d 秒"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_contact_us", op_msg_contact_us, "联系我们："),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_direct_unchecked", op_msg_direct_unchecked, "此文件不经签名检查，按原样发送"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_package_maybe_taken", op_msg_package_maybe_taken, "收纳盒可能已经收下升级包：请用刷新查看"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_fail_head_box_back_silent", op_msg_fail_head_box_back_silent, "收纳盒已重新连接，但没有应答"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_fail_box_back_silent", op_msg_fail_box_back_silent, "收纳盒重启后串口已重新出现，但收纳盒没有应答状态查询"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_box_back_silent", op_msg_hint_box_back_silent, "请拔下收纳盒，重新插上并等待 10 秒，然后刷新并重新升级；如果仍无应答，请联系我们。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_firmware_unsigned", op_msg_hint_firmware_unsigned, "请索取型号 %2 的已签名固件集，用它替换这个未签名的固件集，然后重新升级。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_firmware_untrusted", op_msg_hint_firmware_untrusted, "此处不信任密钥 %1：请索取由受信任密钥签名的型号 %2 固件集，或请管理员信任此密钥。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_firmware_altered", op_msg_hint_firmware_altered, "%1 不是签名时的文件：请不要使用这份副本，重新索取型号 %2 的已签名固件集并完整安装。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_firmware_model_mismatch", op_msg_hint_firmware_model_mismatch, "此固件集适用于型号 %1，而收纳盒是 %2：请索取型号 %2 的已签名固件集。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_firmware_other", op_msg_hint_firmware_other, "请索取型号 %2 当前的已签名固件集并安装，然后重新升级。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_fail_unit_differs", op_msg_fail_unit_differs, "%1 报告的版本是 %2，升级包中是 %3"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_fail_unit_silent", op_msg_fail_unit_silent, "%1 没有报告版本，升级包中是 %3"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_tip_after_run", op_msg_tip_after_run, "刷新或升级结束后才能使用"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_send_pace_seconds", op_msg_send_pace_seconds, "%1 KB/秒，约剩 %2 秒"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_send_pace_minutes", op_msg_send_pace_minutes, "%1 KB/秒，约剩 %2 分钟"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_hint_send_slow", op_msg_hint_send_slow, "升级包的发送速度远低于串口的正常速度：请检查数据线（使用数据线并直接插在电脑上，不经过集线器），并关闭其他使用该串口的程序。"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_a11y_direct_burn", op_msg_a11y_direct_burn, "直接烧录"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_version_own", op_msg_version_own, "收纳盒自身的固件版本（各单元的版本在升级后核对）"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_case_unit_versions", op_msg_case_unit_versions, "收纳盒单元: %1 → %2"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_unit_versions", op_msg_unit_versions, "各单元版本（升级前 → 升级后）:"),
    BUILT_IN_LATER_TEXT_FIELD("op_msg_burn_port_gone", op_msg_burn_port_gone, "烧录失败，收纳盒的串口断开了"),
};

#undef TEXT_FIELD
#undef LATER_TEXT_FIELD
#undef BUILT_IN_LATER_TEXT_FIELD

// Index 2 gives "language_2". The index is not checked: one without a group in the settings gives
// a name under which nothing is found.
QString group_name(int index)
{
    return QLatin1String(kGroupPrefix) + QString::number(index);
}

// Goes through the string form, so it does not matter whether the settings hand over a number or
// text. "1" and "-1" give true; "0", "yes", "1.5", a number too large for int and an invalid
// value, whose string is empty, give false.
bool reads_as_nonzero(const QVariant &value)
{
    bool is_number = false;
    const int number = value.toString().toInt(&is_number);
    return is_number && number != 0;
}

}

// Reads no texts from the settings, so a new object shows the built-in Chinese texts until
// load_language() is called. The Configs instance is only kept here for the later lookups.
LanguageTexts::LanguageTexts() : configs(Configs::get_instance())
{
    for (const TextField &text : kTextFields)
        this->*text.field = QString::fromUtf8(text.built_in);
    rebuild_error_msgs();
}

// Asks the settings anew at each call and changes nothing in this object, so it can test an index
// before load_language() replaces the texts on show.
bool LanguageTexts::check_lang_exist(int index) const
{
    return reads_as_nonzero(configs->get_raw_data(group_name(index), QLatin1String(kPresenceKey)));
}

// Replaces all texts with those of one group in two passes: the first reads every key, the second
// fills the texts that the group lacks and that have a fallback. A group that does not exist is
// not refused: the texts without a fallback become empty, and those that borrow from them become
// empty too.
int LanguageTexts::load_language(int index)
{
    lang_index = index;
    const QString group = group_name(index);
    // Holds pointers to rows of the static table, which stay valid; the loop below must therefore
    // go by reference, since the address of a loop copy would dangle after its turn.
    QList<const TextField *> lacking;
    for (const TextField &text : kTextFields) {
        const QVariant value = configs->get_raw_data(group, QLatin1String(text.key));
        // Assigned even when the key is missing, which empties the field. Otherwise the previous
        // language's text would stay, and the second pass could hand it on as a fallback.
        this->*text.field = value.toString();
        // Only an invalid value counts as lacking. A key that is present with an empty text keeps
        // that empty text and gets no fallback.
        if (text.fallback && !value.isValid())
            lacking << &text;
    }
    // Rows are filled in table order, so a fallback that may itself be lacking must stand earlier
    // in the table. If a group has only op_msg_burning, op_msg_stage_waiting_for_box takes that
    // text first, and op_msg_wait_port_back, further down, then takes it from there. kOwnBuiltIn
    // is recognised by its address, not by its characters, so a row has to name that very array.
    // this-> is needed because the loop variable hides the method text().
    for (const TextField *text : lacking)
        this->*text->field = text->fallback == kOwnBuiltIn ? QString::fromUtf8(text->built_in)
                                                           : this->text(QLatin1String(text->fallback));
    // Kept apart from the texts: a group whose presence entry is 0 still has its texts loaded, and
    // only lang_exist() tells the difference.
    language_present = reads_as_nonzero(configs->get_raw_data(group, QLatin1String(kPresenceKey)));
    rebuild_error_msgs();
    // The same result whether or not the group exists; a caller that needs to know asks
    // lang_exist() afterwards.
    return 0;
}

// Answers for the group last loaded, as the settings stood at that moment; check_lang_exist() is
// the one that looks again.
bool LanguageTexts::lang_exist() const
{
    return language_present;
}

// The keys come in table order and include those the loaded group lacks, since the settings are
// not consulted.
QStringList LanguageTexts::text_keys()
{
    QStringList keys;
    keys.reserve(kTextCount);
    for (const TextField &text : kTextFields)
        keys << QLatin1String(text.key);
    return keys;
}

// Searches the table row by row, with case taken into account, and returns the field as it is now.
// load_language() relies on this to read fallbacks that it has just filled. An unknown key gives
// an empty string, which a caller cannot tell from a known text that is empty.
QString LanguageTexts::text(const QString &key) const
{
    for (const TextField &text : kTextFields) {
        if (key == QLatin1String(text.key))
            return this->*text.field;
    }
    return {};
}

// The position in the list is the number of the message: error_msgs[3] is error_msg_3, so the
// order below must not change. The list holds values, not references, so any code that changes an
// error_msg field has to call this again, or the list keeps the former language. Clearing first
// keeps a second load from appending another eleven entries.
void LanguageTexts::rebuild_error_msgs()
{
    error_msgs.clear();
    error_msgs.reserve(kErrorMessageCount);
    error_msgs << error_msg_0 << error_msg_1 << error_msg_2 << error_msg_3 << error_msg_4 << error_msg_5
               << error_msg_6 << error_msg_7 << error_msg_8 << error_msg_9 << error_msg_10;
}

// Puts the count in place of every "%d": "升级完成，耗时%d 秒" with 42 becomes "升级完成，耗时42 秒". A text
// without "%d" comes back unchanged, as happens when a stage text has fallen back on "升级中". This
// is plain replacement, not printf formatting, so other marks in a text from the settings, such as
// "%1" or "%s", are left as they are. The text is taken by value, so the caller's copy keeps its
// "%d" for the next count.
QString with_count(QString text, int count)
{
    return text.replace(QLatin1String("%d"), QString::number(count));
}
