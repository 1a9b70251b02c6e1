/*
 * Formats versions for display, from the text a box gives for itself and from two JSON objects
 * that map unit keys to versions before and after a run. Both before-and-after forms read their
 * entries through version_of(), so a missing or empty version looks the same in each.
 */
#include "window/versionwords.h"

#include "core/languagetexts.h"

#include <QStringList>

namespace {

const char kNotRead[] = "…";
// A unit or radio module the box does not have reports zeros.
const char kAbsentUnit[] = "V0.0.0.0";
const char kCaseUnit[] = "box";

QString version_of(const QJsonObject &units, const QString &key)
{
    const QString version = units.value(key).toString();
    // The placeholder is stored as UTF-8 bytes, so it needs fromUtf8(); read as Latin-1 it would
    // become three wrong characters.
    return version.isEmpty() ? QString::fromUtf8(kNotRead) : version;
}

// A caption such as "Charging case:" names the unit without its colon.
QString name_from_caption(QString caption)
{
    // 0xFF1A is the full-width colon of Chinese and Japanese texts. The loop also takes off mixed
    // endings, such as a space before the colon.
    while (caption.endsWith(QLatin1Char(':')) || caption.endsWith(QChar(0xFF1A)) || caption.endsWith(QLatin1Char(' ')))
        caption.chop(1);
    return caption;
}

}

QString VersionWords::own_version(const QString &reported)
{
    QString version = reported.trimmed();
    const int dot = version.indexOf(QLatin1Char('.'));
    const int replaced = dot < 0 ? 0 : dot + 1;
    if (replaced < version.size())
        version[replaced] = QLatin1Char('0');
    return version;
}

QString VersionWords::own_version_hint() const
{
    return texts.op_msg_version_own;
}

QString VersionWords::case_unit(const QJsonObject &before, const QJsonObject &after) const
{
    const QString key = QLatin1String(kCaseUnit);
    // replace() edits in place, so it works on a copy and the shared texts keep their markers.
    return QString(texts.op_msg_case_unit_versions)
        .replace(QLatin1String("%1"), version_of(before, key))
        .replace(QLatin1String("%2"), version_of(after, key));
}

QString VersionWords::all_units(const QJsonObject &before, const QJsonObject &after) const
{
    const struct
    {
        const char *key;
        QString name;
    } units[] = {
        {"tx1", QStringLiteral("TX1")},
        {"tx2", QStringLiteral("TX2")},
        {"rx", QStringLiteral("RX")},
        {kCaseUnit, name_from_caption(texts.pan_left_lb_device_box)},
        {"tx1_rtx", QStringLiteral("TX1 RTX")},
        {"tx2_rtx", QStringLiteral("TX2 RTX")},
        {"rx_rtx", QStringLiteral("RX RTX")},
    };
    QStringList lines{texts.op_msg_unit_versions};
    for (const auto &unit : units) {
        const QString key = QLatin1String(unit.key);
        const QString was = before.value(key).toString();
        // An all-zero version before the run hides the unit whatever `after` holds. A unit with no
        // version before but an entry after is kept, with the placeholder on the left.
        if (was == QLatin1String(kAbsentUnit) || (was.isEmpty() && !after.contains(key)))
            continue;
        lines << unit.name + QStringLiteral(": ") + version_of(before, key) + QStringLiteral(" → ")
                     + version_of(after, key);
    }
    return lines.join(QLatin1Char('\n'));
}
