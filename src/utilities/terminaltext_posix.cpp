/*
 * Answers TerminalText's system questions on POSIX from the locale and the stream's file
 * descriptor. Text is written as encoded bytes whether or not the stream is a terminal, and
 * columns() and rows() share one size query.
 */
#include "terminaltext.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

QByteArray TerminalText::system_encoding()
{
    // Copied at once, because a later nl_langinfo() call may overwrite the text it points to.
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

namespace {

winsize size_of(FILE *stream)
{
    winsize size{};
    // The query fails for a pipe or a file; the zeroed size then makes columns() give 80 and
    // rows() 24, as does a terminal that reports zero.
    if (!stream || ::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0)
        return winsize{};
    return size;
}

}

int TerminalText::columns(FILE *stream)
{
    const unsigned short columns = size_of(stream).ws_col;
    return columns > 0 ? columns : 80;
}

int TerminalText::rows(FILE *stream)
{
    const unsigned short rows = size_of(stream).ws_row;
    return rows > 0 ? rows : 24;
}

void TerminalText::attach_to_parent_console()
{
}
