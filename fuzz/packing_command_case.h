#ifndef PACKING_COMMAND_CASE_H
#define PACKING_COMMAND_CASE_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Builds the packing command from one upgrade configuration and one box's
// report, the way the upgrade engine does, and tells which promises broke.
//
// Input: nine bytes, then text. The bytes are the unit codes of TX1, TX2, RX
// and the box (signed 16-bit, little-endian) and one byte whose low two bits
// pick the process type (0 and 3: normal upgrade, 1: special first stage,
// 2: special second stage) and whose next two bits pick the firm type (OLD,
// NEW, NEW_RTX). The text is the upgrade configuration file, optionally
// followed by a NUL byte and the version map as "key=value" lines.
//
// Promise: when the template uses only known placeholders, each ended by the
// end of an argument, a slash or a dot, and no value put into the command
// holds a "%", no path placeholder is left in the command; after a normal
// upgrade's command no placeholder at all is left.
class PackingCommandCase
{
public:
    // The tool's settings file, whose unit-code tables give the pair texts.
    explicit PackingCommandCase(const QString &settings_file);

    // Empty when every promise held.
    QStringList run(const QByteArray &input);
    QString last_command() const { return command; }

private:
    QString write_configuration(const QString &folder, const QByteArray &text);

    QTemporaryDir folder;
    QString normal_folder;
    QString special_folder;
    int configurations_written = 0;
    QString command;
};

#endif
