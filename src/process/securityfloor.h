#ifndef SECURITYFLOOR_H
#define SECURITYFLOOR_H

#include <QString>

// The highest security version this station has flashed, per model, kept in
// its state folder ($XDG_STATE_HOME/k7q2-upgrader/security-versions.json),
// so that a signed set older than one already flashed (one its maker
// replaced because of a fault) is refused. It only ever rises.
class SecurityFloor
{
public:
    static QString file_path();
    // 0 for a model never flashed with a security version, or without the file.
    static qint64 of(const QString &model);
    // Raises the model's floor to version when it is higher; the file is
    // written whole or not at all. False when it could not be written.
    static bool raise(const QString &model, qint64 version);
};

#endif
