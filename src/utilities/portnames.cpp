/*
 * Reduces serial port names to one spelling by text rules alone, without asking the system. Both
 * Windows name rules rest on one pattern: normalized() rebuilds the name from the number
 * com_number() extracts, so a name that yields no number passes through unchanged.
 */
#include "portnames.h"

#include <QRegularExpression>

namespace {

const QString kBuiltInPortDescription = QStringLiteral("通信端口");

// COM1 to COM256, optionally behind the device namespace prefix.
const QRegularExpression &com_name_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(?:\\\\\\\\[.?]\\\\)?COM([1-9][0-9]{0,2})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

}

bool PortNames::is_built_in_port(const QString &description)
{
    return description == kBuiltInPortDescription;
}

QString PortNames::normalized(const QString &name)
{
    const int number = com_number(name);
    return number > 0 ? QStringLiteral("COM%1").arg(number) : name;
}

int PortNames::com_number(const QString &name)
{
    const QRegularExpressionMatch match = com_name_pattern().match(name);
    if (!match.hasMatch())
        return 0;
    const int number = match.captured(1).toInt();
    // Three digits reach 999, so the upper limit is checked here: COM256 gives 256, while COM257
    // gives 0 and normalized() leaves it as typed.
    return number <= 256 ? number : 0;
}

QString PortNames::unix_device_path(const QString &name)
{
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
}
