#include "console.h"

#include <io.h>
#include <windows.h>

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

}

bool Console::is_terminal(FILE *stream)
{
    return console_of(stream) != nullptr;
}

// Bytes written to a console are read in its code page (often not UTF-8,
// and not the code page the program's own 8-bit texts use), so a console
// is given characters instead.
void Console::write(FILE *stream, const QString &text)
{
    if (HANDLE console = console_of(stream)) {
        std::fflush(stream);
        DWORD written = 0;
        ::WriteConsoleW(console, reinterpret_cast<const wchar_t *>(text.utf16()), DWORD(text.size()), &written,
                        nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void Console::attach_to_parent()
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
