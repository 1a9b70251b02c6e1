#ifndef WINDOWFONTS_H
#define WINDOWFONTS_H

#include <QString>
#include <QStringList>

// The font families the windows ask for, by the language they speak. Where
// the system names no family of its own for every language's letters (on
// Windows), they are families every supported Windows has: the letters of
// the language first, then the others', so that a box's text in another
// script still shows. Elsewhere the system's own choice stays.
class WindowFonts
{
public:
    // For the language of that index in the settings' [language_conf].
    static void apply(int language);
    // The families for a language named as [language_conf] names it; empty
    // where the system's own choice stays.
    static QStringList families(const QString &language_name);
};

#endif
