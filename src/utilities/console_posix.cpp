/*
 * Encodes text as UTF-8 and flushes after each write, so a pipe's reader gets it without delay.
 */
#include "console.h"

#include <unistd.h>

bool Console::is_terminal(FILE *stream)
{
    return stream && ::isatty(::fileno(stream)) == 1;
}

void Console::write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void Console::attach_to_parent()
{
}
