#include "portlock.h"

#include "lockfilehandle.h"
#include "utilities/logentry.h"
#include "portnames.h"

#include <QCoreApplication>
#include <QDir>
#include <string>
#include <windows.h>

namespace {

std::wstring native_name(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

}

// COM3, com3 and \\.\COM3 are one port.
QString PortLock::port_path(const QString &port)
{
    return PortNames::normalized(port).toUpper();
}

// A port's name is its device: Windows has no links to it.
QString PortLock::device_of(const QString &port)
{
    return port_path(port);
}

// Windows has no folder every user may lock files in without an
// installation writing outside its own places: the user's temporary folder
// keeps the runs of one user apart, which is how a line's station works.
QString PortLock::lock_folder()
{
    return QDir::tempPath();
}

// Held while open without sharing its writing; the system closes the handle
// when the process ends, however it ends.
bool PortLock::take()
{
    if (is_held())
        return true;
    holder = 0;
    HANDLE file = CreateFileW(native_name(file_path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code != ERROR_SHARING_VIOLATION) {
            LOG_ENTRY() << "port lock file cannot be made, port not locked:" << file_path << "system error" << code;
            return true;
        }
        holder = LockFileHandle::holder_of(file_path);
        LOG_ENTRY() << "port lock held by process" << holder << ":" << file_path;
        return false;
    }
    handle = reinterpret_cast<qintptr>(file);
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    DWORD written = 0;
    SetEndOfFile(file);
    if (!WriteFile(file, pid.constData(), DWORD(pid.size()), &written, nullptr))
        LOG_ENTRY() << "port lock taken, its holder not written:" << file_path;
    return true;
}

// Left in place: removing it would race with a run that just opened it.
void PortLock::release()
{
    if (!is_held())
        return;
    HANDLE file = reinterpret_cast<HANDLE>(handle);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    handle = -1;
}
