#ifndef SETVERDICT_H
#define SETVERDICT_H

#include <QDate>
#include <QString>

// What the check of a firmware set found, before anything was packed or sent.
struct SetVerdict
{
    enum Code {
        kSigned,            // signed by a trusted key, every file as signed, for the box's model
        kUncheckedAllowed,  // no manifest, and the settings do not require one
        kUnsigned,          // no manifest, and the settings require one
        kUntrusted,         // the manifest's signer is not a trusted key, or it has no signature
        kAltered,           // the manifest or a file differs from what was signed
        kModelMismatch,     // made for another model than the box reports
        kOutside,           // a setting or a path leads out of the set's folder
        kRevoked,           // signed by a key listed in keys/revoked/
        kExpired,           // the manifest's expiry date has passed
        kRollback,          // older (a lower security version) than this station flashed for the model
    };

    Code code = kUnsigned;
    QString detail;        // what is wrong, in words; empty for kSigned
    QString fingerprint;   // the signer's fingerprint as the manifest names it; empty without one
    QString model;         // the model the set was made for; empty without a manifest
    QString file;          // kAltered: the first file that differs, or "manifest.json"
    QString box_model;     // kModelMismatch: what the box reports
    QString setting;       // kOutside: the setting that leads out, "[group] key", or the path
    qint64 security_version = 0;  // the manifest's, 0 without one
    QDate expires;                // the manifest's, null without one
    qint64 flashed_version = 0;   // kRollback: the highest this station flashed for the model

    bool allows_upgrade() const { return code == kSigned || code == kUncheckedAllowed; }
    // "signed", "unchecked", "unsigned", "untrusted", "altered", "model-mismatch",
    // "outside", "revoked", "expired", "rollback".
    QString code_name() const;
};

#endif
