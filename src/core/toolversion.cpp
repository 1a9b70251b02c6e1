/*
 * Puts the build's K7_VERSION, which must be a string literal, behind the lead-in each display
 * place needs.
 */
#include "core/toolversion.h"

namespace ToolVersion {

QString number()
{
    return QStringLiteral(K7_VERSION);
}

QString version_line(const QString &program)
{
    return program + QLatin1Char(' ') + number();
}

QString window_title()
{
    return QStringLiteral("K7Q2 Upgrader ") + number();
}

QString panel_text()
{
    return QLatin1Char('V') + number();
}

}
