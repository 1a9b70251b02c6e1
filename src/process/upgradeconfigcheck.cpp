/*
 * Judges an upgrade configuration once, at construction, and keeps the first problem found as a
 * sentence, with empty text meaning fine at each step. The file itself is looked at first, then
 * its keys, and then each template is built into arguments by UpgradeCommand, with a marker
 * wherever a unit code would choose a folder. The arguments are taken as pairs of image and
 * version, the markers are widened into the folders the settings list, and each resulting image is
 * looked for on disk.
 */
#include "upgradeconfigcheck.h"
#include "utilities/utf8text.h"

#include "package/upgradepackagepacker.h"
#include "process/upgradecommand.h"
#include "utilities/configs.h"
#include "utilities/regularfile.h"
#include "utilities/utf8text.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

// One more than the largest quint8, so the loop in folders_of reaches codes 0 to 255 and its cast
// never wraps.
constexpr int kUnitCodes = 256;
const QString kGroup = QStringLiteral("upgrade/");

// Stands in a command for the folder of a unit code from `table` until the
// folder of every code that table lists is put in its place.
QString folder_marker(int table)
{
    // Table 3 gives the digit 3 between two \x01 characters, which ordinary path text does not
    // contain. candidates() looks for exactly one digit there, so a table number above 9 would not
    // be found again.
    return QStringLiteral("\x01%1\x01").arg(table);
}

// The folders a table of the settings file lists, each once; a table that
// lists none leaves the path as the configuration gives it.
QStringList folders_of(const Configs &configs, int table)
{
    QStringList folders;
    for (int code = 0; code < kUnitCodes; ++code) {
        const QString folder = configs.get_sn_pair_by_code(quint8(code), table);
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    }
    // The one null string makes candidates() loop once and put nothing in the marker's place. An
    // empty list would yield no path at all, and the image would be reported as missing without a
    // name.
    return folders.isEmpty() ? QStringList {QString()} : folders;
}

}

const QStringList UpgradeConfigCheck::kTemplateKeys = {QStringLiteral("OLD"), QStringLiteral("NEW"),
                                                       QStringLiteral("NEW_RTX")};
const QStringList UpgradeConfigCheck::kRequiredKeys = {QStringLiteral("PKG_PATH")};

UpgradeConfigCheck::UpgradeConfigCheck(const QString &path, const Configs &configs) : path(path), configs(configs)
{
    problem = check_file();
    if (problem.isEmpty())
        problem = check_templates();
}

QString UpgradeConfigCheck::check_file() const
{
    const RegularFile file(path);
    if (file.problem() == RegularFile::kNoPath)
        return QStringLiteral("no upgrade configuration was named");
    if (file.problem() == RegularFile::kEmpty)
        return QStringLiteral("the upgrade configuration %1 is empty").arg(path);
    if (!file.is_fine())
        return QStringLiteral("the upgrade configuration %1").arg(file.problem_text());
    // QSettings does not throw on a malformed file; only its status tells, so it is asked here
    // before any key is trusted to be absent.
    if (QSettings(path, QSettings::IniFormat).status() != QSettings::NoError)
        return QStringLiteral("the upgrade configuration %1 cannot be read as settings").arg(path);
    return QString();
}

QString UpgradeConfigCheck::check_templates() const
{
    QSettings settings(path, QSettings::IniFormat);
    Utf8Text::use_for(settings);
    QStringList missing;
    for (const QString &key : kTemplateKeys + kRequiredKeys) {
        // Blanks alone count as a missing value. The loop goes on after a hit, so one message
        // names all the missing keys.
        if (settings.value(kGroup + key).toString().trimmed().isEmpty())
            missing << kGroup + key;
    }
    if (!missing.isEmpty())
        return QStringLiteral("the upgrade configuration %1 lacks %2").arg(path, missing.join(QLatin1String(", ")));

    // The first function holds a reference to the local settings, so the command must not outlive
    // them. The second ignores the code, which is unknown before a box is asked, and keeps the
    // table.
    const UpgradeCommand command([&settings](const QString &key) { return settings.value(kGroup + key).toString(); },
                                 [](quint8, int table) { return folder_marker(table); });
    const UpgradeCommand::Paths paths = command.paths(QFileInfo(path).absolutePath(), {});
    for (const QString &key : kTemplateKeys) {
        const QStringList arguments = command.build(settings.value(kGroup + key).toString(), paths, {}, {});
        const QString image_problem = check_images(key, arguments);
        if (!image_problem.isEmpty())
            return image_problem;
    }
    return QString();
}

// Every pair but the last names an image and its version.
QString UpgradeConfigCheck::check_images(const QString &key, const QStringList &arguments) const
{
    if (arguments.size() % 2 != 0)
        return QStringLiteral("the command template %1%2 of the upgrade configuration %3 does not form pairs of a "
                              "file and its version")
            .arg(kGroup, key, path);
    // With six arguments, indexes 0 and 2 are looked at as images; at 4 the test 6 < 6 ends the
    // loop, which leaves the last pair out.
    for (int i = 0; i + 2 < arguments.size(); i += 2) {
        QString first_missing;
        bool present = false;
        for (const QString &candidate : candidates(arguments.at(i))) {
            const RegularFile image(UpgradePackagePacker::image_file_of(candidate));
            if (image.problem() == RegularFile::kMissing) {
                // Kept for the message should no folder hold the image; a later folder that holds
                // it makes this path irrelevant.
                first_missing = first_missing.isEmpty() ? image.path() : first_missing;
                continue;
            }
            if (!image.is_fine())
                return QStringLiteral("the upgrade configuration %1 names an image that cannot be packed: %2")
                    .arg(path, image.problem_text());
            present = true;
        }
        if (!present)
            return QStringLiteral("the upgrade configuration %1 names an image that does not exist: %2")
                .arg(path, first_missing);
    }
    return QString();
}

// The argument with each unit-code folder replaced by every folder its table lists.
QStringList UpgradeConfigCheck::candidates(const QString &argument) const
{
    static const QRegularExpression marker(QStringLiteral("\x01(\\d)\x01"));
    const QRegularExpressionMatch found = marker.match(argument);
    if (!found.hasMatch())
        return {argument};
    QStringList expanded;
    // Fills the leftmost marker and calls itself for the rest, so two markers whose tables list 2
    // and 3 folders give 6 paths.
    for (const QString &folder : folders_of(configs, found.captured(1).toInt())) {
        QString filled = argument;
        filled.replace(found.capturedStart(), found.capturedLength(), folder);
        expanded << candidates(filled);
    }
    return expanded;
}
