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

    // Whether the set is as a trusted key signed it: the manifest's signer is
    // trusted and its signature holds, every listed file has its size and
    // hash, and no file of the set is missing from the manifest.
    SetVerdict verify(const TrustStore &trust) const;
    // The station's rule, before anything is packed or sent: a set with a
    // manifest must verify and be for box_model; a set without one is
    // refused when require_signed, else allowed unchecked.
    SetVerdict check(const TrustStore &trust, bool require_signed, const QString &box_model) const;

    // Writes the manifest of the folder as it is now, for `model`, with
    // `config` as its configuration file, and its signature by key. Both
    // files are complete or absent: on failure neither is left behind.
    bool sign(const SigningKey &key, const QString &model, const QString &config, QString &problem) const;

private:
    QString path_of(const QString &relative) const;
    bool read_signed_manifest(const TrustStore &trust, FirmwareManifest &manifest, SetVerdict &verdict) const;
    bool files_match(const FirmwareManifest &manifest, SetVerdict &verdict) const;

    QString root;
};

#endif
