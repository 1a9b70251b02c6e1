#include "portopentrial.h"

#include "portnames.h"

#include <windows.h>

// The device namespace reaches every port, COM10 and up included.
void PortOpenTrial::open_and_close(const QString &port_name)
{
    const QString path = QStringLiteral("\\\\.\\") + PortNames::normalized(port_name);
    const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                                        0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
}
