#include "terminaltext.h"

#include <langinfo.h>
#include <unistd.h>

QByteArray TerminalText::system_encoding()
{
    return QByteArray(nl_langinfo(CODESET));
}

void TerminalText::write(FILE *stream, const QString &text)
{
    write_bytes(stream, text);
}

bool TerminalText::is_terminal(FILE *stream)
{
    return stream && ::isatty(::fileno(stream)) == 1;
}

void TerminalText::attach_to_parent_console()
{
}
