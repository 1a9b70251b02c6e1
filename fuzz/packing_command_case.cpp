/*
 * Turns fuzz bytes into a box report, an upgrade configuration and a version map, builds the
 * packing command from them with UpgradeCommand, and checks what is left of the placeholders. The
 * constructor lays out a temporary installation folder and points the shared Configs object at it,
 * because the unit-code lookups made during run() go through that object. Inputs whose template or
 * inserted values could produce a "%" of their own still go through the builder, but are not
 * judged.
 */
#include "packing_command_case.h"

#include "process/deviceupgrade.h"
#include "process/upgradecommand.h"
#include "utilities/configs.h"
#include "utilities/installationfolder.h"
#include "utilities/utf8text.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QtEndian>
#include <algorithm>

namespace {

// Four unit codes of two bytes and one choice byte: 2 * 4 + 1 = 9.
constexpr int kReportSize = 9;
constexpr int kCodeCount = 4;

const QString kConfigurationName = QStringLiteral("K7Q2A_upg_%1.ini");
const QStringList kFirmTypes = {QStringLiteral("OLD"), QStringLiteral("NEW"), QStringLiteral("NEW_RTX")};
// Indexed by the low two bits of the choice byte, so it needs exactly four entries; the normal
// upgrade stands at 0 and 3.
const ProcessType kProcessTypes[] = {ProcessType::kNormalUpgrade, ProcessType::kSpecialFirstStage,
                                     ProcessType::kSpecialSecondStage, ProcessType::kNormalUpgrade};

const QStringList kValueKeys = {
    QStringLiteral("TXAPP_PATH"), QStringLiteral("TX2APP_PATH"),  QStringLiteral("RXAPP_PATH"),
    QStringLiteral("LANGUAGE"),   QStringLiteral("BOXAPP_PATH"),  QStringLiteral("LOGO_PATH"),
    QStringLiteral("RTX_PATH"),   QStringLiteral("RTX_BOOT_PATH"), QStringLiteral("PKG_PATH"),
    QStringLiteral("TX_VER"),     QStringLiteral("RX_VER"),       QStringLiteral("RTX_VER"),
    QStringLiteral("BOX_VER"),    QStringLiteral("RTX_BOOT_VER"), QStringLiteral("MAIN_VER"),
};

const QStringList kPathPlaceholders = {
    QStringLiteral("%LOGO_PATH%"),   QStringLiteral("%TX_PATH%"),      QStringLiteral("%RX_PATH%"),
    QStringLiteral("%BOX_PATH%"),    QStringLiteral("%TX2_PATH%"),     QStringLiteral("%PKG_PATH%"),
    QStringLiteral("%TX_RTX_PATH%"), QStringLiteral("%TX2_RTX_PATH%"), QStringLiteral("%RX_RTX_PATH%"),
    QStringLiteral("%RTX_BOOT_PATH%"),
};

const QStringList kOtherPlaceholders = {
    QStringLiteral("%RX_VER%"), QStringLiteral("%TX_VER%"), QStringLiteral("%RTX_VER%"),
    QStringLiteral("%BOX_VER%"), QStringLiteral("%RTX_BOOT_VER%"), QStringLiteral("%RX_SN%"),
    QStringLiteral("%TX_SN%"),  QStringLiteral("%BOX_SN%"),  QStringLiteral("%TX2_SN%"),
};

struct BoxReport
{
    UpgradeCommand::UnitCodes codes;
    ProcessType process_type = ProcessType::kNormalUpgrade;
    QString firm_type;
};

// Needs at least kReportSize bytes, which run() checks beforehand. For example, a choice byte of
// 0x05 has the low bits 01, a special first stage, and the next two bits 01, firm type NEW.
BoxReport report_from(const QByteArray &input)
{
    const auto code = [&input](int index) { return qFromLittleEndian<qint16>(input.constData() + 2 * index); };
    BoxReport report;
    report.codes = {code(0), code(1), code(2), code(3)};
    const quint8 choice = quint8(input.at(2 * kCodeCount));
    report.process_type = kProcessTypes[choice & 3];
    // Two bits reach 3 but there are three firm types; the remainder maps 3 back to OLD.
    report.firm_type = kFirmTypes.at(((choice >> 2) & 3) % kFirmTypes.size());
    return report;
}

QMap<QString, QString> version_map_from(const QByteArray &lines)
{
    QMap<QString, QString> map;
    for (const QString &line : QString::fromUtf8(lines).split(QLatin1Char('\n'))) {
        // Splits at the first "=", so "A=1=2" gives key "A" with value "1=2". Lines without "=" or
        // with nothing before it are skipped, and a repeated key keeps its last value.
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            map.insert(line.left(equals), line.mid(equals + 1));
    }
    return map;
}

// Known placeholders only, each followed by the end of the text, a space, a
// slash or a dot, so that no two of them share a "%" and no text between
// them can be read as a placeholder of its own.
bool has_plain_placeholders(const QString &templ)
{
    // Accepts "%RX_PATH%/a.img", but refuses "%RX_PATH%%TX_PATH%", because the character after the
    // first placeholder is a "%", and "50%", because no known placeholder starts there. A template
    // without any "%" passes.
    const QStringList known = kPathPlaceholders + kOtherPlaceholders;
    int at = templ.indexOf(QLatin1Char('%'));
    while (at >= 0) {
        const auto match = std::find_if(known.begin(), known.end(), [&](const QString &placeholder) {
            return templ.mid(at, placeholder.size()) == placeholder;
        });
        if (match == known.end())
            return false;
        const int end = at + match->size();
        if (end < templ.size() && !QStringLiteral(" /.").contains(templ.at(end)))
            return false;
        // The search resumes behind the closing "%" of the match; from an earlier position that
        // closing sign would be taken for a new opening one.
        at = templ.indexOf(QLatin1Char('%'), end);
    }
    return true;
}

bool any_holds_percent(const QStringList &texts)
{
    return std::any_of(texts.begin(), texts.end(),
                       [](const QString &text) { return text.contains(QLatin1Char('%')); });
}

}

PackingCommandCase::PackingCommandCase(const QString &settings_file)
    : normal_folder(folder.filePath(QStringLiteral("internal_upg/K7Q2A")))
    , special_folder(folder.filePath(QStringLiteral("internal_special_upg/K7Q2A")))
{
    QDir().mkpath(normal_folder);
    QDir().mkpath(special_folder);
    QDir().mkpath(folder.filePath(QStringLiteral("ini")));
    QFile::copy(settings_file, folder.filePath(QStringLiteral("ini/K7Q2A_upgrader.ini")));
    // The settings object takes its file from the installation folder named
    // at the moment it is created, and keeps the absolute path.
    InstallationFolder::name_folder(folder.path());
    Configs::reset_instance();
    Configs::get_instance();
}

QString PackingCommandCase::write_configuration(const QString &where, const QByteArray &text)
{
    // A fresh name each time: settings objects share what they read of a
    // file by its name, and a file rewritten within the same millisecond
    // with the same size would be taken for the one read before.
    const QString path = where + QLatin1Char('/') + kConfigurationName.arg(++configurations_written);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return path;
}

QStringList PackingCommandCase::run(const QByteArray &input)
{
    // Cleared first, so that last_command() is empty and not the previous input's command when
    // this input is too short.
    command.clear();
    if (input.size() < kReportSize)
        return {};
    const BoxReport report = report_from(input);
    const QByteArray text = input.mid(kReportSize);
    // Just the first NUL separates the two texts; any later one stays inside the version map part.
    // Without a NUL the whole text is the configuration and the map is empty.
    const int nul = text.indexOf('\0');
    const QByteArray configuration_text = nul < 0 ? text : text.left(nul);
    const QMap<QString, QString> ver_map = nul < 0 ? QMap<QString, QString>() : version_map_from(text.mid(nul + 1));

    // True for the first stage alone; a second stage works in the normal folder and is held to the
    // normal checks below.
    const bool special = report.process_type == ProcessType::kSpecialFirstStage;
    const QString upg_dir = special ? special_folder : normal_folder;
    const QString path = write_configuration(upg_dir, configuration_text);
    if (path.isEmpty())
        return {QStringLiteral("cannot write the upgrade configuration under %1").arg(upg_dir)};

    QSettings configuration(path, QSettings::IniFormat);
    Utf8Text::use_for(configuration);
    const auto value = [&configuration](const QString &key) {
        return configuration.value(QStringLiteral("upgrade/") + key).toString();
    };
    const UpgradeCommand builder(value, [](quint8 code, int table) {
        return Configs::get_instance()->get_sn_pair_by_code(code, table);
    });

    const UpgradeCommand::Paths paths = builder.paths(upg_dir, report.codes);
    const QString templ = value(report.firm_type);
    // Stays empty for the other process types, which tells the builder that no images have to be
    // moved from one folder to the other.
    std::optional<UpgradeCommand::FirstStage> first_stage;
    if (special)
        first_stage = UpgradeCommand::FirstStage {upg_dir, normal_folder, ver_map};
    command = builder.build(templ, paths, report.codes, first_stage).join(QLatin1Char(' '));
    // QSettings read the file when it was created, so the value() calls below still answer.
    // Removing it keeps a long run from filling the temporary folder.
    QFile::remove(path);

    // Gathers the texts that may have been put into the command. A "%" in one of them could look
    // like a leftover placeholder, so such an input ends without a verdict.
    QStringList inserted = ver_map.values();
    for (const QString &key : kValueKeys)
        inserted << value(key);
    inserted << paths.tx << paths.tx2 << paths.rx << paths.box << paths.logo << paths.tx_rtx << paths.tx2_rtx
             << paths.rx_rtx << paths.rtx_boot << paths.pkg;
    if (!has_plain_placeholders(templ) || any_holds_percent(inserted))
        return {};

    QStringList broken;
    for (const QString &placeholder : kPathPlaceholders)
        if (command.contains(placeholder))
            broken << QStringLiteral("%1 left in \"%2\"").arg(placeholder, command);
    // A first stage is exempt here and may keep placeholders other than the path ones, which the
    // loop above has already ruled out.
    if (!special && command.contains(QLatin1Char('%')))
        broken << QStringLiteral("a placeholder left in the normal command \"%1\"").arg(command);
    // A first stage moves the image of a unit without a version, never the package.
    if (templ.contains(QLatin1String("%PKG_PATH%")) && !command.contains(paths.pkg))
        broken << QStringLiteral("the package path %1 moved in \"%2\"").arg(paths.pkg, command);
    return broken;
}
