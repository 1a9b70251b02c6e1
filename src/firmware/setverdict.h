#ifndef SETVERDICT_H
#define SETVERDICT_H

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
    };

    Code code = kUnsigned;
    QString detail;        // what is wrong, in words; empty for kSigned
    QString fingerprint;   // the signer's fingerprint as the manifest names it; empty without one
    QString model;         // the model the set was made for; empty without a manifest
    QString file;          // kAltered: the first file that differs, or "manifest.json"
    QString box_model;     // kModelMismatch: what the box reports

    bool allows_upgrade() const { return code == kSigned || code == kUncheckedAllowed; }
    // "signed", "unchecked", "unsigned", "untrusted", "altered", "model-mismatch".
    QString code_name() const;
};

#endif
