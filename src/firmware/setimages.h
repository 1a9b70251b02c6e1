#ifndef SETIMAGES_H
#define SETIMAGES_H

#include "firmware/firmwaremanifest.h"
#include "firmware/setpath.h"
#include "firmware/setverdict.h"
#include "package/imagecheck.h"

#include <QHash>
#include <QList>
#include <QString>

// The images a run may pack: regular files inside the firmware sets it
// checked, reached without a link, and, in a signed set, listed in its
// manifest with the size and SHA-256 of the bytes packed. The first image
// it refuses is kept as the set's verdict, for the run to report.
class SetImages : public ImageCheck
{
public:
    // A set checked for this run; manifest null for an unsigned one whose
    // files are not vouched for.
    void add_set(const QString &folder, const FirmwareManifest *manifest);

    bool may_read(const QString &path, QString &problem) const override;
    bool holds(const QString &path, qint64 size, const QString &sha256, QString &problem) const override;

    // The first refusal; code kSigned while there was none.
    SetVerdict refusal() const { return refused; }
    void forget_refusal() { refused = SetVerdict {SetVerdict::kSigned}; }

private:
    struct Set
    {
        QString folder;
        SetPath path;
        bool is_signed = false;
        QHash<QString, FirmwareManifest::File> files;
    };

    // The set the path lies in and the path relative to it; null when none.
    const Set *set_of(const QString &path, QString &relative) const;
    bool refuse(SetVerdict::Code code, const QString &file, const QString &detail, QString &problem) const;

    QList<Set> sets;
    mutable SetVerdict refused {SetVerdict::kSigned};
};

#endif
