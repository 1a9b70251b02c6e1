/*
 * Changes one key of an INI file as text, leaving the other lines as they are, comments included.
 * set_value() reads the whole file, has the value escaped the way QSettings expects to read it,
 * lets with_line() replace or add the line, and swaps the new content in as a whole. The group and
 * key are written as given; only the value is escaped.
 */
#include "inieditor.h"

#include <QFile>
#include <QList>
#include <QSaveFile>

namespace {

bool is_hex_digit(ushort ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

QByteArray hex_escape(ushort ch)
{
    return "\\x" + QByteArray::number(ch, 16);
}

const char *named_escape(ushort ch)
{
    switch (ch) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    case '"': return "\\\"";
    case '\\': return "\\\\";
    default: return nullptr;
    }
}

// The group a line opens ("[name]"), or a null text when it opens none.
QString group_opened_by(const QByteArray &line)
{
    // Trimming also takes off the "\r" that splitting at "\n" leaves on lines of a Windows file.
    const QByteArray text = line.trimmed();
    if (!text.startsWith('[') || !text.endsWith(']'))
        return QString();
    return QString::fromUtf8(text.mid(1, text.size() - 2).trimmed());
}

// The key a line sets, or a null text for comments, blank lines and headers.
QString key_set_by(const QByteArray &line)
{
    const QByteArray text = line.trimmed();
    const int equals = text.indexOf('=');
    // An '=' in first place would leave an empty key, so such a line counts as setting none.
    if (text.isEmpty() || text.startsWith(';') || text.startsWith('#') || text.startsWith('[') || equals <= 0)
        return QString();
    return QString::fromUtf8(text.left(equals).trimmed());
}

// Replaces the key's first line within the group; failing that, adds the line to the group, or
// adds the group at the end of the file.
QByteArray with_line(const QByteArray &content, const QString &group, const QString &key, const QByteArray &line)
{
    QList<QByteArray> lines = content.split('\n');
    const bool ends_with_break = content.isEmpty() || content.endsWith('\n');
    // Splitting "a\n" gives "a" and an empty piece that is no line; dropping it keeps additions
    // from landing after a false blank line. Empty content ends up with no lines.
    if (ends_with_break)
        lines.removeLast();
    // One "\r\n" anywhere makes added lines end that way; the "\n" itself comes from the join.
    const QByteArray line_end = content.contains("\r\n") ? "\r" : "";

    QString current_group;
    int last_line_of_group = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString opened = group_opened_by(lines.at(i));
        if (!opened.isNull()) {
            current_group = opened;
            if (opened == group && last_line_of_group < 0)
                last_line_of_group = i;
            continue;
        }
        if (current_group != group)
            continue;
        if (key_set_by(lines.at(i)) == key) {
            // The replaced line keeps its own ending, even in a file with mixed ones.
            lines[i] = line + (lines.at(i).endsWith('\r') ? "\r" : "");
            return lines.join('\n') + (ends_with_break ? "\n" : "");
        }
        // Only the header and key lines move this mark. With a header at 0, a key at 1, a blank
        // line at 2 and the next header at 3, the new key goes in at 2 and the blank line still
        // separates the groups.
        if (!key_set_by(lines.at(i)).isNull() && last_line_of_group >= 0)
            last_line_of_group = i;
    }

    if (last_line_of_group >= 0) {
        lines.insert(last_line_of_group + 1, line + line_end);
    } else {
        if (!lines.isEmpty())
            lines << line_end;
        lines << "[" + group.toUtf8() + "]" + line_end << line + line_end;
    }
    return lines.join('\n') + "\n";
}

}

QByteArray IniEditor::escaped_value(const QString &value)
{
    // QSettings marks its typed values with a leading '@' and doubles the one
    // a text starts with.
    const QString text = value.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + value : value;
    QByteArray escaped;
    QString plain_run;
    bool needs_quotes = false;
    // A hex digit right after a "\x" or "\0" escape would be read as part of it.
    bool escape_next_if_hex_digit = false;
    for (const QChar c : text) {
        const ushort ch = c.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needs_quotes = true;
        QByteArray escape;
        // The flag stays set in this branch, so a run of hex digits is escaped to its end: U+0001
        // followed by "ab" becomes \x1\x61\x62.
        if (escape_next_if_hex_digit && is_hex_digit(ch)) {
            escape = hex_escape(ch);
        } else {
            escape_next_if_hex_digit = false;
            if (ch == 0) {
                escape = "\\0";
                escape_next_if_hex_digit = true;
            } else if (const char *named = named_escape(ch)) {
                escape = named;
            } else if (ch <= 0x1F) {
                escape = hex_escape(ch);
                escape_next_if_hex_digit = true;
            }
        }
        if (escape.isEmpty()) {
            // Plain characters are gathered and encoded together, because half of a surrogate pair
            // cannot be turned into UTF-8 alone.
            plain_run += c;
            continue;
        }
        escaped += plain_run.toUtf8() + escape;
        plain_run.clear();
    }
    escaped += plain_run.toUtf8();
    // Unquoted, a comma would split the value into a list, a semicolon would start a comment and
    // outer spaces would be trimmed. Quotes inside the text are already escaped by now.
    if (needs_quotes || escaped.startsWith(' ') || escaped.endsWith(' '))
        escaped = '"' + escaped + '"';
    return escaped;
}

bool IniEditor::set_value(const QString &path, const QString &group, const QString &key, const QString &value,
                          QString *error)
{
    // A missing file counts as empty content and is created by the save; one that exists but
    // cannot be read stops here, before it could be replaced. The error pointer must not be null.
    QByteArray content;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            *error = existing.errorString();
            return false;
        }
        content = existing.readAll();
        existing.close();
    }

    QSaveFile file(path);
    const QByteArray changed = with_line(content, group, key, key.toUtf8() + '=' + escaped_value(value));
    // The old file stays in place until commit() renames the new one over it, so a failed open or
    // a short write leaves it whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(changed) != changed.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
