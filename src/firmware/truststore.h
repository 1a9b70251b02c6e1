#ifndef TRUSTSTORE_H
#define TRUSTSTORE_H

#include "firmware/signingkey.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <map>

// The public keys whose signatures a station accepts, by fingerprint: every
// "*.pub" in keys/ of the installation folder, of the system's settings
// folder (/etc/k7q2-upgrader/keys/) and of the per-user configuration
// folder, and any key file named on the command line. A key is trusted only
// where nobody else could have put it, as ssh's StrictModes has it: not in a
// folder every user may write, not a file every user may write, not a link
// that leads out of its folder, and nothing but a regular file is opened.
// A key whose fingerprint keys/revoked/ of any of those folders lists is
// revoked: its sets are refused even where the key itself is still found.
class TrustStore
{
public:
    static constexpr const char *kKeysFolder = "keys";
    static constexpr const char *kRevokedFolder = "revoked";

    // The installation's and the user's keys, and extra_files.
    static TrustStore standard(const QStringList &extra_files = {});
    static QString installation_keys_folder();
    static QString system_keys_folder();
    static QString personal_keys_folder();

    void add_folder(const QString &folder);
    // False, with the reason in problems(), when the file is not an Ed25519
    // public key in PEM or lies where it cannot be trusted.
    bool add_file(const QString &path);

    // Every fingerprint (64 hexadecimal digits) a file of folder names, in
    // its name or on a line of its own, is revoked.
    void add_revoked_folder(const QString &folder);
    bool is_revoked(const QString &fingerprint) const { return revoked.contains(fingerprint); }

    // Null when no trusted key has that fingerprint, or it is revoked.
    const SigningKey *find(const QString &fingerprint) const;
    int size() const { return int(keys.size()); }
    // Keys that were offered and are not trusted: each "PATH: why".
    QStringList problems() const { return unreadable; }

private:
    // Why a key file of `folder` is not to be trusted for where it lies;
    // empty when it may be read.
    static QString place_problem(const QString &path, const QString &folder);
    bool refuse(const QString &path, const QString &why);

    std::map<QString, SigningKey> keys;
    QSet<QString> revoked;
    QStringList unreadable;
};

#endif
