#ifndef FIRMWARESET_H
#define FIRMWARESET_H

#include "firmware/firmwaremanifest.h"
#include "firmware/setverdict.h"

#include <QString>

class SigningKey;
class TrustStore;

// One firmware set: the folder of an upgrade configuration with everything
// its configuration may name. A signed set carries manifest.json and
// manifest.json.sig, the Ed25519 signature of the manifest's exact bytes.
class FirmwareSet
{
public:
    explicit FirmwareSet(const QString &folder);

    QString folder() const { return root; }
    bool has_manifest() const;

    // Whether the set is as a trusted key signed it: it holds no symbolic
    // link and nothing but regular files and folders, the manifest's signer
    // is trusted and its signature holds, every listed file has its size and
    // hash, and no file of the set is missing from the manifest.
    // The manifest as it was read and verified lands in `read`, when given.
    SetVerdict verify(const TrustStore &trust, FirmwareManifest *read = nullptr) const;
    // The station's rule, before anything is packed or sent: a set with a
    // manifest must verify and be for box_model; a set without one is
    // refused when require_signed, else allowed unchecked.
    SetVerdict check(const TrustStore &trust, bool require_signed, const QString &box_model,
                     FirmwareManifest *read = nullptr) const;

    // Writes the manifest of the folder as it is now, for the model, with
    // the configuration file, security version and expiry given, and its
    // signature by key. Both
    // files are complete or absent: on failure neither is left behind. A
    // folder holding a link, a pipe, a socket or a device is not signed.
    // The first link, pipe, socket or device of the set, relative; empty
    // when none. And what it is, in words.
    QString first_irregular_entry() const;
    QString irregular_text(const QString &relative) const;

    // What a signature says besides the files.
    struct Signing
    {
        QString model;
        QString config;
        qint64 security_version = 0;
        QDate expires;
    };
    bool sign(const SigningKey &key, const Signing &signing, QString &problem) const;

private:
    QString path_of(const QString &relative) const;

    bool read_signed_manifest(const TrustStore &trust, FirmwareManifest &manifest, SetVerdict &verdict) const;
    bool files_match(const FirmwareManifest &manifest, SetVerdict &verdict) const;

    QString root;
};

#endif
