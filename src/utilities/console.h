#ifndef CONSOLE_H
#define CONSOLE_H

#include <QString>
#include <cstdio>

// Text for a person at a terminal or console, or for whatever reads the
// stream instead (a file, a pipe, a station reading its workers), each
// system its own way (one implementation file per system).
class Console
{
public:
    // Whether the stream is a terminal (a console on Windows), where a bar
    // may be redrawn in place.
    static bool is_terminal(FILE *stream);

    // Writes the text and flushes the stream. Files and pipes get UTF-8. A
    // Windows console gets the text as characters, so it shows them whatever
    // its code page is; a terminal elsewhere gets UTF-8.
    static void write(FILE *stream, const QString &text);

    // For a window program that answers on the command line: a Windows
    // window program starts without a console, so it borrows the console of
    // the command line that started it, if any. Elsewhere it has nothing to do.
    static void attach_to_parent();
};

#endif
