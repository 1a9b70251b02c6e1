#include "windowfonts.h"

namespace {

// Windows 10 and 11 have each of these in every language edition: the user
// interface fonts of its Chinese and Japanese editions, and Segoe UI, which
// holds the Latin and Cyrillic letters.
const QString kChineseFamily = QStringLiteral("Microsoft YaHei UI");
const QString kJapaneseFamily = QStringLiteral("Yu Gothic UI");
const QString kLatinFamily = QStringLiteral("Segoe UI");

}

QStringList WindowFonts::families(const QString &language_name)
{
    if (language_name == QStringLiteral("中文"))
        return {kChineseFamily, kLatinFamily, kJapaneseFamily};
    if (language_name == QStringLiteral("日本語"))
        return {kJapaneseFamily, kLatinFamily, kChineseFamily};
    return {kLatinFamily, kChineseFamily, kJapaneseFamily};
}
