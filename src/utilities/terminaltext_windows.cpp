#include "terminaltext.h"

#include <io.h>
#include <windows.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

// The console behind the stream, or null when the stream goes elsewhere.
HANDLE console_of(FILE *stream)
{
    if (!stream)
        return nullptr;
    const intptr_t handle = ::_get_osfhandle(::_fileno(stream));
    if (handle == -1)
        return nullptr;
    DWORD mode = 0;
    return ::GetConsoleMode(HANDLE(handle), &mode) ? HANDLE(handle) : nullptr;
}

// The part of the console's buffer on screen; false when there is no console.
bool window_of(FILE *stream, SMALL_RECT *window)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    HANDLE console = console_of(stream);
    if (!console || !::GetConsoleScreenBufferInfo(console, &info))
        return false;
    *window = info.srWindow;
    return true;
}

}

// Bytes go only where no console is (a file, a pipe, Wine's own terminal),
// and what reads them there (an editor, a script, another program) reads
// UTF-8; a code page would lose every letter it lacks.
QByteArray TerminalText::system_encoding()
{
    return QByteArray("UTF-8");
}

// Bytes written to a console are read in its code page, which may lack the
// text's letters; a console is given characters instead.
void TerminalText::write(FILE *stream, const QString &text)
{
    HANDLE console = console_of(stream);
    if (!console) {
        write_bytes(stream, text);
        return;
    }
    std::fflush(stream);
    DWORD written = 0;
    ::WriteConsoleW(console, reinterpret_cast<const wchar_t *>(text.utf16()), DWORD(text.size()), &written, nullptr);
}

bool TerminalText::is_terminal(FILE *stream)
{
    return console_of(stream) != nullptr;
}

bool TerminalText::can_rewrite_lines(FILE *stream)
{
    HANDLE console = console_of(stream);
    DWORD mode = 0;
    return console && ::GetConsoleMode(console, &mode)
           && ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int TerminalText::columns(FILE *stream)
{
    SMALL_RECT window{};
    return window_of(stream, &window) ? window.Right - window.Left + 1 : 80;
}

int TerminalText::rows(FILE *stream)
{
    SMALL_RECT window{};
    return window_of(stream, &window) ? window.Bottom - window.Top + 1 : 24;
}

void TerminalText::attach_to_parent_console()
{
    // Output already going somewhere (a pipe, a file, Wine's terminal) stays there.
    const int descriptor = ::_fileno(stdout);
    if (descriptor >= 0 && ::_get_osfhandle(descriptor) >= 0)
        return;
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
}
