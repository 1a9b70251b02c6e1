#include "namedport.h"

#include "utilities/portnames.h"

#include <QFileInfo>

namespace NamedPort {

QString resolved(const QString &given)
{
    const QFileInfo path(given);
    return path.exists() && path.isRelative() ? path.absoluteFilePath() : PortNames::normalized(given);
}

bool exists(const QString &resolved)
{
#ifdef Q_OS_WIN
    // COM ports are no files; opening one tells whether it is there.
    Q_UNUSED(resolved);
    return true;
#else
    const QString device = resolved.contains(QLatin1Char('/')) ? resolved : QStringLiteral("/dev/") + resolved;
    return QFileInfo::exists(device);
#endif
}

}
