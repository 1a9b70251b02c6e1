/*
 * Signs a folder of firmware files and later decides whether the folder still is what was signed.
 * Signing describes the files, writes the description as JSON and then a signature over those same
 * bytes. Verifying rules out irregular entries first, then judges the manifest's signer and
 * signature, then the files, and last the expiry date. One verdict is handed through these steps,
 * so a refusal still carries the signer, model and version read by then. check() puts the
 * station's settings and the box's model on top of verify().
 */
#include "firmware/firmwareset.h"

#include "firmware/signingkey.h"
#include "firmware/truststore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {

// The manifest is held in memory before its signature can be checked, so its size is bounded: 16 *
// 1024 * 1024 is 16,777,216 bytes, and a file of exactly that size still passes.
constexpr qint64 kLargestManifestBytes = 16 * 1024 * 1024;

// Only a regular file is opened: a pipe would hold the reader until
// someone writes to it.
bool read_small_file(const QString &path, qint64 limit, QByteArray &bytes)
{
    const QFileInfo info(path);
    // isFile() follows links, so a link to a regular file would pass it; that is why isSymLink()
    // is asked as well.
    if (info.isSymLink() || !info.isFile() || info.size() > limit)
        return false;
    QFile file(path);
    // The size is asked again of the opened file, since the path may have come to hold another
    // file after the first look.
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return false;
    bytes = file.readAll();
    // readAll() returns whatever it got before a failure, so only the error state tells a cut-off
    // read from a complete one.
    return file.error() == QFileDevice::NoError;
}

bool save_file(const QString &path, const QByteArray &bytes, QString &problem)
{
    QSaveFile file(path);
    // The bytes go to a temporary file that commit() renames into place. When any step fails, a
    // file already at the path stays as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    problem = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
    return false;
}

// Works on a copy of the verdict and changes three fields, so a signer and model already noted in
// it survive into the refusal.
SetVerdict altered(SetVerdict verdict, const QString &file, const QString &detail)
{
    verdict.code = SetVerdict::kAltered;
    verdict.file = file;
    verdict.detail = detail;
    return verdict;
}

}

// Made absolute once, so a later change of the working directory does not move the set.
FirmwareSet::FirmwareSet(const QString &folder) : root(QFileInfo(folder).absoluteFilePath())
{
}

bool FirmwareSet::has_manifest() const
{
    return QFileInfo::exists(path_of(QLatin1String(FirmwareManifest::kManifestName)));
}

QString FirmwareSet::path_of(const QString &relative) const
{
    return root + QLatin1Char('/') + relative;
}

SetVerdict FirmwareSet::verify(const TrustStore &trust, FirmwareManifest *read) const
{
    SetVerdict verdict;
    // Comes before the manifest is looked for, so a folder with a link in it is altered even when
    // unsigned, and check() cannot let it through as unchecked.
    const QString irregular = first_irregular_entry();
    if (!irregular.isEmpty())
        return altered(verdict, irregular, irregular_text(irregular));
    if (!has_manifest()) {
        verdict.detail = QStringLiteral("%1 has no %2: the set is not signed").arg(root, FirmwareManifest::kManifestName);
        return verdict;
    }
    FirmwareManifest manifest;
    // The order matters: the manifest's file list means nothing until the signature over it holds.
    // Whichever step fails has already filled in the verdict.
    if (!read_signed_manifest(trust, manifest, verdict) || !files_match(manifest, verdict))
        return verdict;
    // The expiry day itself still counts: a set that expires on 2030-05-31 is refused from
    // 2030-06-01 on, by the station's local date. Without a valid date this step is passed over.
    if (manifest.expires.isValid() && QDate::currentDate() > manifest.expires) {
        verdict.code = SetVerdict::kExpired;
        verdict.detail = QStringLiteral("the set expired on %1").arg(manifest.expires.toString(Qt::ISODate));
        return verdict;
    }
    verdict.code = SetVerdict::kSigned;
    verdict.detail.clear();
    // Reached only on success; a refusal in verify() leaves the caller's manifest untouched.
    if (read)
        *read = manifest;
    return verdict;
}

SetVerdict FirmwareSet::check(const TrustStore &trust, bool require_signed, const QString &box_model,
                              FirmwareManifest *read) const
{
    SetVerdict verdict = verify(trust, read);
    // Only a set with no manifest at all can be let through here. One whose signature or files
    // fail has another code and stays refused, whatever require_signed says.
    if (verdict.code == SetVerdict::kUnsigned && !has_manifest() && !require_signed) {
        verdict.code = SetVerdict::kUncheckedAllowed;
        verdict.detail = QStringLiteral("%1 is not signed; upgrading without checking it, as the settings allow "
                                        "([security] require_signed is off)")
                             .arg(root);
    }
    // The models must be equal to the letter, case included. verify() has already filled `read` by
    // now, so callers must go by the verdict, not by having received a manifest.
    if (verdict.code == SetVerdict::kSigned && verdict.model != box_model) {
        verdict.code = SetVerdict::kModelMismatch;
        verdict.box_model = box_model;
        verdict.detail = QStringLiteral("model mismatch: the firmware set is for %1, the box reports %2")
                             .arg(verdict.model, box_model.isEmpty() ? QStringLiteral("no model") : box_model);
    }
    return verdict;
}

QString FirmwareSet::first_irregular_entry() const
{
    const QStringList found = FirmwareManifest::irregular_entries(root);
    return found.isEmpty() ? QString() : found.first();
}

QString FirmwareSet::irregular_text(const QString &relative) const
{
    const QFileInfo entry(path_of(relative));
    return entry.isSymLink()
               ? QStringLiteral("%1 is a symbolic link: a signed set holds regular files only").arg(relative)
               : QStringLiteral("%1 is not a regular file (a pipe, a socket or a device)").arg(relative);
}

// Returns true only when a trusted key that is not revoked signed the manifest. The same bytes are
// parsed and verified, so the file is not read a second time and cannot differ between the two.
bool FirmwareSet::read_signed_manifest(const TrustStore &trust, FirmwareManifest &manifest,
                                       SetVerdict &verdict) const
{
    const QString manifest_name = QLatin1String(FirmwareManifest::kManifestName);
    QByteArray bytes;
    QString problem;
    if (!read_small_file(path_of(manifest_name), kLargestManifestBytes, bytes) || !manifest.read_json(bytes, problem)) {
        verdict = altered(verdict, manifest_name,
                          problem.isEmpty() ? QStringLiteral("manifest.json cannot be read") : problem);
        return false;
    }
    // Noted before any key is checked, so that refusals can name them. Until the signature holds,
    // they are only what the manifest claims.
    verdict.fingerprint = manifest.signer;
    verdict.model = manifest.model;
    verdict.security_version = manifest.security_version;
    verdict.expires = manifest.expires;
    // Asked before find(), so a revoked key is reported as revoked even if it is also among the
    // trusted ones.
    if (trust.is_revoked(manifest.signer)) {
        verdict.code = SetVerdict::kRevoked;
        verdict.detail = QStringLiteral("the set is signed by key %1, which is revoked (keys/revoked/)")
                             .arg(SigningKey::short_fingerprint(manifest.signer));
        return false;
    }
    const SigningKey *key = trust.find(manifest.signer);
    if (!key) {
        verdict.code = SetVerdict::kUntrusted;
        verdict.detail = QStringLiteral("the set is signed by key %1, which this station does not trust")
                             .arg(SigningKey::short_fingerprint(manifest.signer));
        return false;
    }
    QByteArray signature;
    // A missing, empty or over-long signature file ends here as untrusted. One of 63 bytes is
    // read, then fails in key->verify(), which wants exactly 64, and ends as altered.
    if (!read_small_file(path_of(QLatin1String(FirmwareManifest::kSignatureName)), SigningKey::kSignatureSize,
                         signature)
        || signature.isEmpty()) {
        verdict.code = SetVerdict::kUntrusted;
        verdict.detail = QStringLiteral("manifest.json has no signature (manifest.json.sig is missing)");
        return false;
    }
    if (!key->verify(bytes, signature)) {
        verdict = altered(verdict, manifest_name,
                          QStringLiteral("manifest.json is not what its signer signed"));
        return false;
    }
    return true;
}

// Compares both ways: the first loop finds listed files that are gone or changed, the second finds
// files that were added. It stops at the first difference and names that file.
bool FirmwareSet::files_match(const FirmwareManifest &manifest, SetVerdict &verdict) const
{
    QSet<QString> listed;
    for (const FirmwareManifest::File &file : manifest.files) {
        listed.insert(file.path);
        const QFileInfo info(path_of(file.path));
        if (!info.isFile()) {
            verdict = altered(verdict, file.path, QStringLiteral("%1 is missing from the set").arg(file.path));
            return false;
        }
        // The size is compared first because it needs no reading; a file of another size is
        // refused without being hashed.
        if (info.size() != file.size || FirmwareManifest::file_sha256(info.filePath()) != file.sha256) {
            verdict = altered(verdict, file.path, QStringLiteral("%1 differs from the signed file").arg(file.path));
            return false;
        }
    }
    for (const QString &present : FirmwareManifest::files_of_folder(root)) {
        if (!listed.contains(present)) {
            verdict = altered(verdict, present, QStringLiteral("%1 is not in the signed manifest").arg(present));
            return false;
        }
    }
    return true;
}

// Nothing on the disk changes until manifest and signature both exist in memory, so a refusal
// before that point leaves an earlier signing as it was.
bool FirmwareSet::sign(const SigningKey &key, const Signing &signing, QString &problem) const
{
    const QString irregular = first_irregular_entry();
    if (!irregular.isEmpty()) {
        problem = QStringLiteral("%1 in %2; nothing was signed").arg(irregular_text(irregular), root);
        return false;
    }
    FirmwareManifest manifest;
    manifest.model = signing.model;
    manifest.config = signing.config;
    manifest.security_version = signing.security_version;
    manifest.expires = signing.expires;
    manifest.signer = key.fingerprint();
    manifest.files = FirmwareManifest::describe_folder(root);
    for (const FirmwareManifest::File &file : manifest.files) {
        // An empty hash is taken to mean that the file could not be read; a single one stops the
        // signing.
        if (file.sha256.isEmpty()) {
            problem = QStringLiteral("%1 cannot be read").arg(path_of(file.path));
            return false;
        }
    }
    if (!QFileInfo(path_of(signing.config)).isFile()) {
        problem = QStringLiteral("the configuration %1 is not in %2").arg(signing.config, root);
        return false;
    }
    // Serialised once, because the signature covers these exact bytes and verify() checks the
    // bytes of the file, not their meaning.
    const QByteArray json = manifest.to_json();
    const QByteArray signature = key.sign(json);
    // sign() returns an empty array when it fails, for instance for a key without its private
    // half, so the length tells enough.
    if (signature.size() != SigningKey::kSignatureSize) {
        problem = QStringLiteral("the key cannot sign");
        return false;
    }
    const QString manifest_path = path_of(QLatin1String(FirmwareManifest::kManifestName));
    const QString signature_path = path_of(QLatin1String(FirmwareManifest::kSignatureName));
    if (!save_file(manifest_path, json, problem))
        return false;
    if (save_file(signature_path, signature, problem))
        return true;
    // The new manifest without its signature would read as an altered set:
    // neither is left.
    QFile::remove(manifest_path);
    // The failed save leaves an older signature in place, and that one belongs to the manifest
    // just replaced.
    QFile::remove(signature_path);
    return false;
}
