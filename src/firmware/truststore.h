#ifndef TRUSTSTORE_H
#define TRUSTSTORE_H

#include "firmware/signingkey.h"

#include <QString>
#include <QStringList>
#include <map>

// The public keys whose signatures a station accepts, by fingerprint: every
// "*.pub" in keys/ of the installation folder and of the per-user
// configuration folder, and any key file named on the command line.
class TrustStore
{
public:
    static constexpr const char *kKeysFolder = "keys";

    // The installation's and the user's keys, and extra_files.
    static TrustStore standard(const QStringList &extra_files = {});
    static QString installation_keys_folder();
    static QString personal_keys_folder();

    void add_folder(const QString &folder);
    // False, with the reason in problems(), when the file is not an Ed25519
    // public key in PEM.
    bool add_file(const QString &path);

    // Null when no trusted key has that fingerprint.
    const SigningKey *find(const QString &fingerprint) const;
    int size() const { return int(keys.size()); }
    // Files that were offered as keys and are not.
    QStringList problems() const { return unreadable; }

private:
    std::map<QString, SigningKey> keys;
    QStringList unreadable;
};

#endif
