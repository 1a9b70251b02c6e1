/*
 * Turns a command template into the packing command's argument list. Paths come first, joined from
 * configuration values and the pair texts of the unit codes; build() then splits the template and
 * passes each word through fill(), which replaces paths, unit versions, box versions and codes in
 * that order. A first stage swaps the path and unit version passes for ones that look at what each
 * unit reported. text_of() serves the log only and plays no part in the filling.
 */
#include "upgradecommand.h"

#include "unitversions.h"
#include "utilities/configs.h"

#include <QRegularExpression>

namespace {

const QString kMainVer = QStringLiteral("MAIN_VER");

// What a first stage needs to know of one application unit.
struct KeptUnit
{
    const char *no_sn_key;
    const char *version_key;
    // The code and version placeholders are matched as one piece, because a reported version text
    // already contains the code.
    const char *combined_placeholder;
    const char *version_placeholder;
    const char *config_key;
    QString UpgradeCommand::Paths::*path;
};

const KeptUnit kKeptUnits[] = {
    {"tx1_ver_no_sn", "tx1_ver", "%TX_SN%.%TX_VER%", "%TX_VER%", "TX_VER", &UpgradeCommand::Paths::tx},
    {"tx2_ver_no_sn", "tx2_ver", "%TX2_SN%.%TX_VER%", "%TX_VER%", "TX_VER", &UpgradeCommand::Paths::tx2},
    {"rx_ver_no_sn", "rx_ver", "%RX_SN%.%RX_VER%", "%RX_VER%", "RX_VER", &UpgradeCommand::Paths::rx},
};

bool reports_version(const KeptUnit &unit, const QMap<QString, QString> &ver_map)
{
    // A key absent from the map gives an empty text, which reads as 0 like "000" does, so both
    // count as no version.
    return UnitVersions::to_number(ver_map.value(QLatin1String(unit.no_sn_key))) != 0;
}

}

// Both functions are kept and called again at each lookup, so whatever they refer to must outlive
// this object.
UpgradeCommand::UpgradeCommand(ConfigValue value, PairText pair) : value(std::move(value)), pair(std::move(pair)) {}

UpgradeCommand::Paths UpgradeCommand::paths(const QString &upg_dir, const UnitCodes &codes) const
{
    // Pair tables take the code's low eight bits.
    const auto piece = [this, &upg_dir](const char *key, qint16 code, int table) {
        // The parts are joined as they are, so any separator between them must come from the
        // folder or the configured text. A code of -1 is looked up as 255.
        return upg_dir + value(QLatin1String(key)) + pair(quint8(code), table);
    };
    Paths paths;
    paths.tx = piece("TXAPP_PATH", codes.tx1, Configs::kPairTx);
    paths.tx2 = piece("TX2APP_PATH", codes.tx2, Configs::kPairTx);
    // Only the receiver's images lie one level deeper, in a folder per language.
    paths.rx = piece("RXAPP_PATH", codes.rx, Configs::kPairRx) + "/" + value(QStringLiteral("LANGUAGE"));
    paths.box = piece("BOXAPP_PATH", codes.box, Configs::kPairBox);
    paths.logo = upg_dir + value(QStringLiteral("LOGO_PATH"));
    // The three module paths share one configured folder and differ only by pair text; the
    // receiver's comes from a table of its own.
    paths.tx_rtx = piece("RTX_PATH", codes.tx1, Configs::kPairTxRtx);
    paths.tx2_rtx = piece("RTX_PATH", codes.tx2, Configs::kPairTxRtx);
    paths.rx_rtx = piece("RTX_PATH", codes.rx, Configs::kPairRxRtx);
    paths.rtx_boot = upg_dir + value(QStringLiteral("RTX_BOOT_PATH"));
    paths.pkg = upg_dir + value(QStringLiteral("PKG_PATH"));
    return paths;
}

QStringList UpgradeCommand::build(const QString &templ, const Paths &paths, const UnitCodes &codes,
                                  const std::optional<FirstStage> &first_stage) const
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QStringList arguments;
    // Splitting comes before filling, so spaces inside a filled value cannot start a new argument.
    // A template of spaces alone gives an empty list.
    for (const QString &word : templ.split(spaces, Qt::SkipEmptyParts))
        arguments << fill(word, paths, codes, first_stage);
    return arguments;
}

QString UpgradeCommand::fill(QString argument, const Paths &paths, const UnitCodes &codes,
                             const std::optional<FirstStage> &first_stage) const
{
    QString cmd;
    if (first_stage) {
        cmd = fill_paths(argument, with_unversioned_units_from_normal_folder(paths, *first_stage));
        cmd = fill_kept_unit_versions(cmd, first_stage->ver_map);
    } else {
        cmd = fill_unit_versions(fill_paths(argument, paths));
    }
    // The codes must be filled last: the combined placeholders of a first stage contain %TX_SN%,
    // %TX2_SN% or %RX_SN%, and would no longer be found once those were replaced.
    return fill_sn_codes(fill_box_versions(cmd), codes);
}

QString UpgradeCommand::fill_paths(QString cmd, const Paths &paths) const
{
    // The percent signs at both ends keep similar names apart, so %RTX_PATH% inside %TX_RTX_PATH%
    // is no match of its own. Text put in by one replacement is searched by the following ones.
    return cmd.replace(QLatin1String("%LOGO_PATH%"), paths.logo)
        .replace(QLatin1String("%TX_PATH%"), paths.tx)
        .replace(QLatin1String("%RX_PATH%"), paths.rx)
        .replace(QLatin1String("%BOX_PATH%"), paths.box)
        .replace(QLatin1String("%TX2_PATH%"), paths.tx2)
        .replace(QLatin1String("%PKG_PATH%"), paths.pkg)
        .replace(QLatin1String("%TX_RTX_PATH%"), paths.tx_rtx)
        .replace(QLatin1String("%TX2_RTX_PATH%"), paths.tx2_rtx)
        .replace(QLatin1String("%RX_RTX_PATH%"), paths.rx_rtx)
        .replace(QLatin1String("%RTX_BOOT_PATH%"), paths.rtx_boot);
}

QString UpgradeCommand::fill_unit_versions(QString cmd) const
{
    return cmd.replace(QLatin1String("%RX_VER%"), value(QStringLiteral("RX_VER")))
        .replace(QLatin1String("%TX_VER%"), value(QStringLiteral("TX_VER")))
        .replace(QLatin1String("%RTX_VER%"), value(QStringLiteral("RTX_VER")));
}

UpgradeCommand::Paths UpgradeCommand::with_unversioned_units_from_normal_folder(Paths paths,
                                                                             const FirstStage &first_stage)
{
    for (const KeptUnit &unit : kKeptUnits) {
        if (reports_version(unit, first_stage.ver_map))
            continue;
        // The reference points into this function's own copy, so the caller's paths stay
        // unchanged. With "/a/first" as the stage's folder and "/a/normal" as the normal one,
        // "/a/first/tx/1" becomes "/a/normal/tx/1".
        QString &path = paths.*unit.path;
        // Every path starts with the configuration's folder; only that start moves.
        if (path.startsWith(first_stage.upg_dir))
            path = first_stage.normal_upg_dir + path.mid(first_stage.upg_dir.size());
    }
    return paths;
}

QString UpgradeCommand::fill_kept_unit_versions(QString cmd, const QMap<QString, QString> &ver_map) const
{
    for (const KeptUnit &unit : kKeptUnits) {
        if (reports_version(unit, ver_map))
            cmd.replace(QLatin1String(unit.combined_placeholder),
                        dotted_version(ver_map.value(QLatin1String(unit.version_key))));
        else
            cmd.replace(QLatin1String(unit.version_placeholder), value(QLatin1String(unit.config_key)));
    }
    return cmd;
}

QString UpgradeCommand::fill_box_versions(QString cmd) const
{
    return cmd.replace(QLatin1String("%BOX_VER%"), value(QStringLiteral("BOX_VER")))
        .replace(QLatin1String("%RTX_BOOT_VER%"), value(QStringLiteral("RTX_BOOT_VER")));
}

QString UpgradeCommand::fill_sn_codes(QString cmd, const UnitCodes &codes) const
{
    // The code follows MAIN_VER with nothing between them, so "1." and code 2 give "1.2"; a dot
    // must be part of the setting.
    const QString main_ver = value(kMainVer);
    return cmd.replace(QLatin1String("%RX_SN%"), main_ver + QString::number(codes.rx))
        .replace(QLatin1String("%TX_SN%"), main_ver + QString::number(codes.tx1))
        .replace(QLatin1String("%BOX_SN%"), main_ver + QString::number(codes.box))
        .replace(QLatin1String("%TX2_SN%"), main_ver + QString::number(codes.tx2));
}

QString UpgradeCommand::dotted_version(QString digits)
{
    return digits.insert(3, '.').insert(2, '.').insert(1, '.');
}

QString UpgradeCommand::text_of(const QStringList &arguments)
{
    // The pattern needs at least one character, so an empty argument fails it and is written as
    // two quotes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    QStringList words;
    for (const QString &argument : arguments) {
        // Inside single quotes a quote cannot be escaped, so it closes the text, adds an escaped
        // quote and opens it again: a'b becomes 'a'\''b'.
        if (plain.match(argument).hasMatch())
            words << argument;
        else
            words << QLatin1Char('\'') + QString(argument).replace(QLatin1String("'"), QLatin1String("'\\''"))
                         + QLatin1Char('\'');
    }
    return words.join(QLatin1Char(' '));
}
