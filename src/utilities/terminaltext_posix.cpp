#include "terminaltext.h"

#include <langinfo.h>
#include <sys/ioctl.h>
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

bool TerminalText::can_rewrite_lines(FILE *stream)
{
    return is_terminal(stream) && qgetenv("TERM") != "dumb";
}

int TerminalText::columns(FILE *stream)
{
    winsize size{};
    if (!stream || ::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return 80;
    return size.ws_col;
}

void TerminalText::attach_to_parent_console()
{
}
