#ifndef TERMINALTEXT_H
#define TERMINALTEXT_H

#include <QByteArray>
#include <QString>
#include <cstdio>

// Text for a terminal, in the encoding of the user's locale: UTF-8 on a
// UTF-8 terminal, GBK on a GBK console. A plain C locale, which has no letter
// beyond ASCII, gets UTF-8, which every terminal of today shows.
// Files (the log, JSON) are UTF-8 whatever the locale.
class TerminalText
{
public:
    // The name of the encoding used: "UTF-8", "GBK" ...
    static QByteArray encoding_name();
    static QByteArray encoded(const QString &text);
    // Writes the text and flushes the stream.
    static void write(FILE *stream, const QString &text);
};

#endif
