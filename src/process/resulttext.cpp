#include "process/resulttext.h"

#include "core/languagetexts.h"
#include "core/messagetables.h"

namespace {

// The built-in table's entry for a result it has no text of its own for.
constexpr int kBuiltInGenericEntry = 8;

}

ResultTexts ResultTexts::of_language(const LanguageTexts &texts)
{
    return ResultTexts {texts.error_msgs, texts.error_msg_9, false, texts.op_msg_burn_port_gone};
}

ResultTexts ResultTexts::built_in()
{
    ResultTexts texts;
    for (const char *text : MessageTables::kBurnResultTexts)
        texts.entries << QString::fromUtf8(text);
    texts.generic = texts.entries.at(kBuiltInGenericEntry);
    texts.numbered = true;
    texts.port_gone = QString::fromUtf8(MessageTables::kBurnPortGoneText);
    return texts;
}

QString engine_result_text(EngineResult result, const ResultTexts &texts)
{
    const int entry = -code_of(result);
    const QString number = QLatin1Char(' ') + QString::number(code_of(result));
    if (entry < 0 || entry >= texts.entries.size())
        return texts.generic + number;
    return texts.numbered ? texts.entries.at(entry) + number : texts.entries.at(entry);
}

QString transfer_result_text(EngineResult result, LinkError cause, const ResultTexts &texts)
{
    if (cause != LinkError::kPortGone || result == EngineResult::kSucceeded || texts.port_gone.isEmpty())
        return engine_result_text(result, texts);
    return texts.numbered ? texts.port_gone + QLatin1Char(' ') + QString::number(code_of(result)) : texts.port_gone;
}
