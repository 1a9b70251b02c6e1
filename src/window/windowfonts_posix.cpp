#include "windowfonts.h"

// Fontconfig finds a family for every script by itself.
QStringList WindowFonts::families(const QString &)
{
    return {};
}
