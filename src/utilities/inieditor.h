#ifndef INIEDITOR_H
#define INIEDITOR_H

#include <QByteArray>
#include <QString>

// Changes one value of an INI file in place and leaves every other line as it
// stands: comments, blank lines, the order of groups and keys. (QSettings
// writes the whole file anew, without its comments.) The value is written the
// way QSettings writes a text with the UTF-8 codec, so QSettings reads it back
// unchanged. Group and key names are plain words, as in the settings file.
class IniEditor
{
public:
    // Sets `key` of `group` to `value` in the file at `path`, which is made
    // when it is missing. The file is replaced only by a complete new
    // version. False, with the reason in `error`, when it cannot be done.
    static bool set_value(const QString &path, const QString &group, const QString &key, const QString &value,
                          QString *error);

    // The text QSettings writes after "key=" for `value`.
    static QByteArray escaped_value(const QString &value);
};

#endif
