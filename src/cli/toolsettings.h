#ifndef TOOLSETTINGS_H
#define TOOLSETTINGS_H

#include <QString>

class LanguageTexts;

// The settings file and the language the results are worded in. The tool
// reads the settings file only: it never saves a language or a folder.
class ToolSettings
{
public:
    // Loads the start language of the current product model into texts.
    // Empty when the settings file and that language are there; otherwise
    // the reason, for the operator.
    static QString load_texts(LanguageTexts &texts);
};

#endif
