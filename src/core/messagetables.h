#ifndef MESSAGETABLES_H
#define MESSAGETABLES_H

// Texts compiled into the program, so that they exist even when the settings
// file (which holds every other text) cannot be read.

namespace MessageTables {

// Entry k is the text for the transfer result -k (0 is success).
constexpr int kBurnResultCount = 11;
inline const char *const kBurnResultTexts[kBurnResultCount] = {
    "烧录成功",
    "烧录失败，升级配置打开失败",
    "烧录失败，组包错误",
    "烧录失败，等待收纳盒接收超时，可能设备已断开",
    "烧录失败，串口未打开，可能设备已断开",
    "烧录失败，发送芯片类型返回错误",
    "烧录失败，发送升级文件名和大小错误",
    "烧录失败，文件错误",
    "烧录失败",
    "烧录失败",
    "烧录失败",
};

// The direct burn's text for a transfer whose port went away.
inline const char kBurnPortGoneText[] = "烧录失败，收纳盒的串口断开了";

// The titles of the two toasts shown when the settings cannot give a
// language: they stand where no language group can be read, so they are the
// same in every language.
inline const char kConfigMissingTitle[] = "Configure Not Found";
inline const char kLanguageMissingTitle[] = "Language Not Found";

// Five languages, one line each; every line ends in LF then CR.
inline const char kConfigMissingMessage[] =
    "错误， 程序配置文件丢失!\n\r"
    "Error, the program configuration file missing!\n\r"
    "ошибка, файл конфигурации программы отсутствует! \n\r"
    "エラー、プログラム設定ファイルがなくなりました!\n\r"
    "Erreur, profil de programme manquant!\n\r";

inline const char kLanguageMissingMessage[] =
    "错误， 所选语言配置丢失!\n\r"
    "Error, the selected language configuration is missing!\n\r"
    "Ошибка настройки выбранного языка!\n\r"
    "エラー、選択した言語の設定が失われました!\n\r"
    "Erreur, configuration de la langue sélectionnée manquante!\n\r";

}

#endif
