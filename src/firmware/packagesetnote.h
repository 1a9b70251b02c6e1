#ifndef PACKAGESETNOTE_H
#define PACKAGESETNOTE_H

#include <QString>

// What a package was built from, kept in a small file beside it
// ("<package>.set.json"), so that the package itself keeps the format the box
// reads: the fingerprint of the key that signed the firmware set, the set's
// model, the set's folder, and the package's own SHA-256, which ties the
// note to that very package. A package built from an unsigned set has no
// note. Anyone may write such a file: it tells where to look for the set,
// never which set it is (PackageOrigin checks that).
struct PackageSetNote
{
    QString fingerprint;
    QString model;
    QString package_sha256;
    QString set_folder;

    static QString path_for(const QString &package_path);
    // Writes the note complete or not at all; false when it cannot be written.
    bool write(const QString &package_path) const;
    // Removes a note left by an earlier build of the same name.
    static void remove(const QString &package_path);
    // The note of this package: empty fields when there is none, or when it
    // belongs to another package of the same name (its hash differs).
    static PackageSetNote read(const QString &package_path, const QString &package_sha256);
};

#endif
