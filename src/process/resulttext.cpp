/*
 * Turns an engine result into the text an operator reads: the negated result indexes a list of
 * entries, filled from a loaded language or from the compiled-in table.
 */
#include "process/resulttext.h"

#include "core/languagetexts.h"
#include "core/messagetables.h"

namespace {

// The built-in table's entry for a result it has no text of its own for.
constexpr int kBuiltInGenericEntry = 8;

}

ResultTexts ResultTexts::of_language(const LanguageTexts &texts)
{
    return ResultTexts {texts.error_msgs, texts.error_msg_9, false};
}

ResultTexts ResultTexts::built_in()
{
    ResultTexts texts;
    for (const char *text : MessageTables::kBurnResultTexts)
        texts.entries << QString::fromUtf8(text);
    // at() requires the table to hold at least nine entries.
    texts.generic = texts.entries.at(kBuiltInGenericEntry);
    texts.numbered = true;
    return texts;
}

QString engine_result_text(int result, const ResultTexts &texts)
{
    const int entry = -result;
    const QString number = QLatin1Char(' ') + QString::number(result);
    // With 10 entries, results 1 and -10 both fall outside and get the generic text plus their
    // number.
    if (entry < 0 || entry >= texts.entries.size())
        return texts.generic + number;
    return texts.numbered ? texts.entries.at(entry) + number : texts.entries.at(entry);
}
