/*
 * Decides which images may be packed, going by the sets registered with add_set(), which must
 * therefore be called first. may_read() judges a path before the file is opened; holds() judges
 * the size and hash of the bytes once they were read. Both find the set through set_of(), and
 * refuse() remembers the first refusal until it is forgotten.
 */
#include "firmware/setimages.h"

#include <QFileInfo>

void SetImages::add_set(const QString &folder, const FirmwareManifest *manifest)
{
    Set set {folder, SetPath(folder), manifest != nullptr, {}};
    if (manifest) {
        for (const FirmwareManifest::File &file : manifest->files)
            set.files.insert(file.path, file);
    }
    sets.append(set);
}

// Sets are tried in the order they were added and the first that contains the path wins. The
// pointer leads into the list, so it must not be kept across add_set().
const SetImages::Set *SetImages::set_of(const QString &path, QString &relative) const
{
    for (const Set &set : sets) {
        relative = set.path.inside(path);
        if (!relative.isEmpty())
            return &set;
    }
    return nullptr;
}

// Returns false every time, so callers can return its result directly. Each refusal's text reaches
// problem, but refused changes only while its code is still kSigned.
bool SetImages::refuse(SetVerdict::Code code, const QString &file, const QString &detail, QString &problem) const
{
    problem = detail;
    if (refused.code != SetVerdict::kSigned)
        return false;
    refused.code = code;
    refused.detail = detail;
    if (code == SetVerdict::kOutside)
        refused.setting = file;
    else
        refused.file = file;
    return false;
}

// Looked at without opening it: a pipe would hold the run, a link could
// lead anywhere.
bool SetImages::may_read(const QString &path, QString &problem) const
{
    QString relative;
    const Set *set = set_of(path, relative);
    if (!set)
        return refuse(SetVerdict::kOutside, path,
                      QStringLiteral("%1 lies outside the firmware set (through \"..\" or a link); nothing was packed")
                          .arg(path),
                      problem);
    const QFileInfo file(path);
    if (file.isSymLink() || !file.isFile())
        return refuse(SetVerdict::kAltered, relative, QStringLiteral("%1 is not a regular file").arg(relative), problem);
    if (set->is_signed && !set->files.contains(relative))
        return refuse(SetVerdict::kAltered, relative, QStringLiteral("%1 is not in the signed manifest").arg(relative),
                      problem);
    return true;
}

bool SetImages::holds(const QString &path, qint64 size, const QString &sha256, QString &problem) const
{
    QString relative;
    const Set *set = set_of(path, relative);
    // An unsigned set has no hashes to compare with, so lying inside it is enough.
    if (!set || !set->is_signed)
        return set != nullptr;
    const FirmwareManifest::File listed = set->files.value(relative);
    if (listed.size != size || listed.sha256 != sha256)
        return refuse(SetVerdict::kAltered, relative,
                      QStringLiteral("%1 differs from the signed file as it was read for packing").arg(relative),
                      problem);
    return true;
}
