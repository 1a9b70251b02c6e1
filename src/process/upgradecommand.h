#ifndef UPGRADECOMMAND_H
#define UPGRADECOMMAND_H

#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>

// Fills a command template of the upgrade configuration into the packing
// command: pairs of an image path and its version text, the package last.
// The template's words are separated by spaces; each is filled on its own and
// stays one argument, so a path with spaces in it is never split.
// Image folders are chosen by the unit codes the box reported, through the
// pair texts of the tool's settings file. Knows nothing of the port or the
// package format.
class UpgradeCommand
{
public:
    // A value of group "upgrade" of the upgrade configuration, empty when absent.
    using ConfigValue = std::function<QString(const QString &key)>;
    // The settings file's pair text of a unit code in one of its tables.
    using PairText = std::function<QString(quint8 code, int table)>;

    struct UnitCodes
    {
        qint16 tx1 = 0;
        qint16 tx2 = 0;
        qint16 rx = 0;
        qint16 box = 0;
    };

    struct Paths
    {
        QString tx, tx2, rx, box, logo, tx_rtx, tx2_rtx, rx_rtx, rtx_boot, pkg;
    };

    // What a special first stage needs beyond a normal upgrade.
    struct FirstStage
    {
        QString upg_dir;
        QString normal_upg_dir;
        QMap<QString, QString> ver_map;
    };

    UpgradeCommand(ConfigValue value, PairText pair);

    Paths paths(const QString &upg_dir, const UnitCodes &codes) const;

    // The whole packing command from a template, every placeholder in its turn;
    // without a first stage the units get their configured versions.
    QStringList build(const QString &templ, const Paths &paths, const UnitCodes &codes,
                      const std::optional<FirstStage> &first_stage) const;

    // The command as one line for the log: an argument that is empty or holds
    // a space, a quote or another character a shell would read is put in
    // single quotes, so the line reads back as the same arguments.
    static QString text_of(const QStringList &arguments);

    // Version digits "1265" as the version text "1.2.6.5".
    static QString dotted_version(QString digits);

private:
    QString fill(QString argument, const Paths &paths, const UnitCodes &codes,
                 const std::optional<FirstStage> &first_stage) const;
    QString fill_paths(QString cmd, const Paths &paths) const;
    // The configured versions of the units.
    QString fill_unit_versions(QString cmd) const;
    // A first stage takes the image of a unit that reports no version from the
    // normal folder: that unit's own path moves, and no other.
    static Paths with_unversioned_units_from_normal_folder(Paths paths, const FirstStage &first_stage);
    // A first stage keeps the version a unit already reports; a unit without
    // one gets the configured version.
    QString fill_kept_unit_versions(QString cmd, const QMap<QString, QString> &ver_map) const;
    QString fill_box_versions(QString cmd) const;
    QString fill_sn_codes(QString cmd, const UnitCodes &codes) const;

    ConfigValue value;
    PairText pair;
};

#endif
