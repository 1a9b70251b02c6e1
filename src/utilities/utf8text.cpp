/*
 * Chooses the UTF-8 call by Qt version when compiled; on Qt 5, apply it before reading or writing
 * any text.
 */
#include "utf8text.h"

#include <QSettings>
#include <QTextStream>

namespace Utf8Text {

void use_for(QSettings &settings)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    settings.setIniCodec("UTF-8");
#else
    Q_UNUSED(settings)
#endif
}

void use_for(QTextStream &stream)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    stream.setCodec("UTF-8");
#else
    stream.setEncoding(QStringConverter::Utf8);
#endif
}

}
