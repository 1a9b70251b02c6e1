#ifndef TERMINALTEXT_H
#define TERMINALTEXT_H

#include <QByteArray>
#include <QString>
#include <cstdio>

class QTextCodec;

// Text for a terminal, in the encoding of the user's locale: UTF-8 on a
// UTF-8 terminal, GBK on a GBK console. A plain C locale, which has no letter
// beyond ASCII, gets UTF-8, which every terminal of today shows. A Windows
// console is given the text as characters, so it shows them in whatever its
// code page is; output to anything else on Windows is UTF-8.
// Files (the log, JSON) are UTF-8 whatever the locale.
// The system's side lives in one implementation file per system.
class TerminalText
{
public:
    // The name of the encoding used: "UTF-8", "GBK" ...
    static QByteArray encoding_name();
    static QByteArray encoded(const QString &text);
    // Text read from a box or a file, made safe to print inside one line: its
    // control characters (a line break, an escape that would steer the
    // terminal) are shown as \n, \r, \t, \e or \xHH instead of
    // acting, so such text can neither forge a line nor move the cursor.
    static QString escaped(const QString &text);
    // Writes the text and flushes the stream.
    static void write(FILE *stream, const QString &text);
    // Whether the stream is a terminal (a console on Windows), where a bar
    // may be redrawn in place.
    static bool is_terminal(FILE *stream);
    // Whether lines already written to the stream can be rewritten: a
    // terminal that understands the cursor movements of VT100 (a Windows
    // console is switched to them here, where it can be).
    static bool can_rewrite_lines(FILE *stream);
    // The size of the terminal behind the stream in characters: 80 columns
    // and 24 rows where it cannot be told.
    static int columns(FILE *stream);
    static int rows(FILE *stream);
    // For a window program that answers on the command line: a Windows
    // window program starts without a console, so it borrows the console of
    // the command line that started it, if any. Elsewhere it has nothing to do.
    static void attach_to_parent_console();

private:
    // The encoding the system names for its terminals, read from the system
    // rather than from Qt's locale codec: the log handler sets that one to
    // UTF-8 for its own use.
    static QByteArray system_encoding();
    static QTextCodec *codec();
    static void write_bytes(FILE *stream, const QString &text);
};

#endif
