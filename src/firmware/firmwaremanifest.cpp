/*
 * Turns a firmware folder into a list of relative paths, sizes and SHA-256 digests, and converts
 * that list with the set's model, config, signer and limits to and from JSON. One rule decides
 * which files count, and both the listing and the search for irregular entries go through it, so a
 * change there moves both. Reading refuses the JSON at the first value it cannot accept and gives
 * the reason in problem. The digests are only carried here: nothing in this code compares them
 * with the files or checks a signature.
 */
#include "firmware/firmwaremanifest.h"

#include "utilities/sha256digest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Written by to_json() and required by read_json(); an absent format reads as 0 and is refused
// too.
constexpr int kFormat = 1;
constexpr qint64 kHashPieceBytes = 1 << 20;
// Exactly representable in a JSON number.
constexpr double kLargestSecurityVersion = 9007199254740991.0;

// Files an operating system's file browser leaves in any folder it shows:
// Windows Explorer's folder settings and thumbnail caches, and the Finder's
// folder settings and the resource forks macOS writes beside a file on a
// foreign disk. Windows names are compared without case, as Windows does.
bool is_system_metadata(const QString &name)
{
    static const QStringList windows_names {QStringLiteral("desktop.ini"), QStringLiteral("thumbs.db"),
                                            QStringLiteral("ehthumbs.db"), QStringLiteral("ehthumbs_vista.db")};
    // "Thumbs.DB" counts as metadata, ".ds_store" does not: the macOS names must match in case.
    return windows_names.contains(name, Qt::CaseInsensitive) || name == QLatin1String(".DS_Store")
           || name.startsWith(QLatin1String("._"));
}

}

// The two limits are written only when set. read_json() turns an absent key back into 0 or an
// invalid date, so a manifest without limits survives the round trip.
QByteArray FirmwareManifest::to_json() const
{
    QJsonArray listed;
    for (const File &file : files)
        listed.append(QJsonObject {{QStringLiteral("path"), file.path},
                                   {QStringLiteral("size"), double(file.size)},
                                   {QStringLiteral("sha256"), file.sha256}});
    QJsonObject manifest {{QStringLiteral("format"), kFormat},     {QStringLiteral("model"), model},
                          {QStringLiteral("config"), config},      {QStringLiteral("signer"), signer},
                          {QStringLiteral("files"), listed}};
    if (security_version != 0)
        manifest.insert(QStringLiteral("security_version"), double(security_version));
    if (expires.isValid())
        manifest.insert(QStringLiteral("expires"), expires.toString(Qt::ISODate));
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

// The fields are assigned before they are checked, so after a false result the object holds partly
// read values and must not be used. The list is cleared first, so reading twice into one object
// does not pile up entries.
bool FirmwareManifest::read_json(const QByteArray &json, QString &problem)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonObject manifest = document.object();
    static const QRegularExpression kHex64(QStringLiteral("^[0-9a-f]{64}$"));
    model = manifest.value(QStringLiteral("model")).toString();
    config = manifest.value(QStringLiteral("config")).toString();
    signer = manifest.value(QStringLiteral("signer")).toString();
    files.clear();
    if (!document.isObject() || manifest.value(QStringLiteral("format")).toInt() != kFormat || model.isEmpty()
        || !kHex64.match(signer).hasMatch() || !is_safe_relative(config)) {
        problem = QStringLiteral("manifest.json is not a manifest of this tool");
        return false;
    }
    if (!read_flashing_limits(manifest, problem))
        return false;
    for (const QJsonValue &value : manifest.value(QStringLiteral("files")).toArray()) {
        const QJsonObject entry = value.toObject();
        // The default of -1 makes a missing or non-numeric size fail the check below, while 0
        // stays valid for an empty file.
        File file {entry.value(QStringLiteral("path")).toString(),
                   qint64(entry.value(QStringLiteral("size")).toDouble(-1)),
                   entry.value(QStringLiteral("sha256")).toString()};
        if (!is_safe_relative(file.path) || file.size < 0 || !kHex64.match(file.sha256).hasMatch()) {
            problem = QStringLiteral("manifest.json lists a file it cannot describe");
            return false;
        }
        files.append(file);
    }
    return true;
}

// An absent key means no limit, but a key that is present must be valid: the string "3" reads as
// -1 and is refused, and 1.5 is cut to 1, which no longer equals 1.5, and is refused as well.
bool FirmwareManifest::read_flashing_limits(const QJsonObject &manifest, QString &problem)
{
    const QJsonValue version = manifest.value(QStringLiteral("security_version"));
    const QJsonValue date = manifest.value(QStringLiteral("expires"));
    const double number = version.toDouble(-1);
    security_version = version.isUndefined() ? 0 : qint64(number);
    expires = date.isUndefined() ? QDate() : QDate::fromString(date.toString(), Qt::ISODate);
    if ((!version.isUndefined() && (number < 0 || number > kLargestSecurityVersion || number != double(security_version)))
        || (!date.isUndefined() && !expires.isValid())) {
        problem = QStringLiteral("manifest.json has a security_version or an expiry date it cannot have");
        return false;
    }
    return true;
}

// The manifest and signature are matched by whole path, so files of the same name in a subfolder
// still belong. The other exclusions look at the bare name at any depth, and ".img" may stand
// anywhere in it: "a.img.bak" is left out.
bool FirmwareManifest::belongs_to_set(const QString &relative_path)
{
    const QString name = QFileInfo(relative_path).fileName();
    if (relative_path == QLatin1String(kManifestName) || relative_path == QLatin1String(kSignatureName))
        return false;
    return name != QLatin1String(kPackageLockName) && !name.contains(QLatin1String(".img"))
           && !is_system_metadata(name);
}

QStringList FirmwareManifest::files_of_folder(const QString &folder)
{
    const QDir root(folder);
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        if (belongs_to_set(relative))
            found << relative;
    }
    // Directory order differs between file systems; sorting makes the list the same everywhere.
    found.sort();
    return found;
}

// Lists links and special files such as pipes or devices, whose content a path and size do not pin
// down.
QStringList FirmwareManifest::irregular_entries(const QString &folder)
{
    const QDir root(folder);
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        const QFileInfo entry = it.fileInfo();
        // isFile() and isDir() follow a link to its target, so the link itself has to be ruled out
        // separately.
        const bool regular = !entry.isSymLink() && (entry.isFile() || entry.isDir());
        // belongs_to_set() rejects these two names, so without this test a linked manifest or
        // signature would go unreported.
        const bool signature_file = relative == QLatin1String(kManifestName) || relative == QLatin1String(kSignatureName);
        if (!regular && (signature_file || belongs_to_set(relative)))
            found << relative;
    }
    found.sort();
    return found;
}

// Gives an empty string when the file cannot be opened or read. An empty file still has a digest,
// so the two cases stay distinct. Reading in pieces of 1 MiB keeps memory use independent of the
// file's size.
QString FirmwareManifest::file_sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    Sha256Digest digest;
    QByteArray piece(int(kHashPieceBytes), '\0');
    for (;;) {
        const qint64 read = file.read(piece.data(), kHashPieceBytes);
        if (read < 0)
            return QString();
        if (read == 0)
            break;
        digest.add(piece.constData(), read);
    }
    return digest.hex();
}

// An unreadable file is still listed, with an empty sha256, which read_json() would refuse.
QList<FirmwareManifest::File> FirmwareManifest::describe_folder(const QString &folder)
{
    QList<File> described;
    for (const QString &relative : files_of_folder(folder)) {
        const QString path = folder + QLatin1Char('/') + relative;
        described.append(File {relative, QFileInfo(path).size(), file_sha256(path)});
    }
    return described;
}

// Accepts only paths that stay below the folder they are joined to. The backslash is refused
// because Windows treats it as a separator, which the split on "/" would miss.
bool FirmwareManifest::is_safe_relative(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    // Whole parts are compared, so "a..b" passes while "a/../b" fails; the empty part catches
    // "a//b" and "a/".
    return !parts.contains(QStringLiteral("..")) && !parts.contains(QStringLiteral(".")) && !parts.contains(QString());
}
