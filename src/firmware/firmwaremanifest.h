#ifndef FIRMWAREMANIFEST_H
#define FIRMWAREMANIFEST_H

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

// The manifest of a firmware set: the model the set was made for, its
// configuration file, the fingerprint of the key that signs it, and every
// file of the set's folder with its size and SHA-256. Its exact bytes are
// what the detached signature beside it covers.
//
// manifest.json:
//   {"format": 1, "model": "K7Q2A", "config": "K7Q2A_upg.ini",
//    "signer": "<SHA-256 of the signer's public key, hex>",
//    "files": [{"path": "firmware/tx/txapp.bin", "size": 512, "sha256": "<hex>"}, ...]}
// Paths are relative to the folder, with "/" between parts, sorted.
// Optional: "security_version" (an integer the maker raises when older sets
// must no longer be flashed; 0 when absent) and "expires" (a date,
// YYYY-MM-DD, the last day the set may be flashed). A manifest without them
// is written without them, byte for byte as before.
class FirmwareManifest
{
public:
    struct File
    {
        QString path;
        qint64 size = 0;
        QString sha256;
    };

    static constexpr const char *kManifestName = "manifest.json";
    static constexpr const char *kSignatureName = "manifest.json.sig";
    // The lock runs take to pack into a set's folder: a run's file, not the set's.
    static constexpr const char *kPackageLockName = ".k7q2-package.lock";

    QString model;
    QString config;
    QString signer;
    QList<File> files;
    qint64 security_version = 0;
    QDate expires;   // null: never

    QByteArray to_json() const;
    // False, with the reason, when the bytes are not a manifest of this format.
    bool read_json(const QByteArray &json, QString &problem);

    // Whether a file of the folder belongs to the set: everything but the
    // manifest and its signature, what runs write there (packages, their
    // temporary files and companions, the packing lock), and what file
    // browsers leave in a folder they show (desktop.ini, Thumbs.db,
    // .DS_Store, "._" resource forks): never signed, never packed.
    static bool belongs_to_set(const QString &relative_path);
    // The set's files under folder, relative and sorted; symbolic links are
    // listed like files, so that a link nobody signed is noticed.
    static QStringList files_of_folder(const QString &folder);
    // What under folder is neither a regular file nor a folder: symbolic
    // links (never followed, so whatever lies behind one would go unsigned)
    // and pipes, sockets or devices (which reading could hang on), relative
    // and sorted. The manifest and its signature count, packages do not.
    static QStringList irregular_entries(const QString &folder);
    // The SHA-256 of a file in hex, read in pieces; empty when unreadable.
    static QString file_sha256(const QString &path);
    // Size and SHA-256 of every file of the folder.
    static QList<File> describe_folder(const QString &folder);

private:
    bool read_flashing_limits(const QJsonObject &manifest, QString &problem);
    static bool is_safe_relative(const QString &path);
};

#endif
