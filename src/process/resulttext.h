#ifndef RESULTTEXT_H
#define RESULTTEXT_H

#include "process/communication.h"
#include "process/engineresults.h"

#include <QString>
#include <QStringList>

class LanguageTexts;

// The texts an operator reads for the engine's results (DeviceUpgrade::Result).
struct ResultTexts
{
    // Entry k is the text of result -k.
    QStringList entries;
    // The text of a result without an entry; the result's number follows it,
    // so the operator can still tell which one it was.
    QString generic;
    // Whether the number follows an entry's text too.
    bool numbered = false;
    // The text of a transfer whose port went away, whichever result it ended with.
    QString port_gone;

    // The loaded language's texts, as the window and the upgrade flow show
    // them: an entry's text alone.
    static ResultTexts of_language(const LanguageTexts &texts);
    // The compiled-in texts of the command-line tool's direct burn, the same
    // in every language and always followed by the number.
    static ResultTexts built_in();
};

QString engine_result_text(EngineResult result, const ResultTexts &texts);
// The text of a transfer that ended with `result` because its last question
// went unanswered for `cause`: a port that went away is named as such, not
// as a box that kept silent.
QString transfer_result_text(EngineResult result, LinkError cause, const ResultTexts &texts);

#endif
