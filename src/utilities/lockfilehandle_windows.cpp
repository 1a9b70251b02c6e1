/*
 * Holds a lock file by keeping it open with a share mode that refuses a second writer, so the open
 * itself is the lock. take() opens or makes the file, turns away links and writes the process id;
 * release() closes the handle and then deletes the file. holder_of() can read the id meanwhile
 * because reading stays shared.
 */
#include "lockfilehandle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <string>
#include <windows.h>

namespace {

HANDLE as_handle(qintptr handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::wstring native_name(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

QString error_text_of(DWORD code)
{
    return QStringLiteral("system error %1").arg(code);
}

}

LockFileHandle::~LockFileHandle()
{
    release();
}

// Held while it is open without sharing its writing: the system closes the
// handle when the process ends.
LockFileHandle::Outcome LockFileHandle::take(const QString &path)
{
    release();
    // Sharing reads alone makes a second take() fail with a sharing violation. The reparse flag
    // opens a link itself instead of its target, so that the attributes below can reveal it.
    HANDLE file = CreateFileW(native_name(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Read at once, before another system call can replace the code.
        const DWORD code = GetLastError();
        error = error_text_of(code);
        return code == ERROR_SHARING_VIOLATION ? kHeldElsewhere : kCannotMake;
    }
    BY_HANDLE_FILE_INFORMATION info {};
    // A file whose attributes cannot be read is reported as a link too.
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(file);
        return kLinkInTheWay;
    }
    handle = reinterpret_cast<qintptr>(file);
    held_path = path;
    write_holder();
    return kTaken;
}

void LockFileHandle::write_holder()
{
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    DWORD written = 0;
    // Moving to the start and ending the file there empties it, so no digits of a longer old id
    // remain.
    SetFilePointer(as_handle(handle), 0, nullptr, FILE_BEGIN);
    SetEndOfFile(as_handle(handle));
    if (!WriteFile(as_handle(handle), pid.constData(), DWORD(pid.size()), &written, nullptr))
        error = error_text_of(GetLastError());
}

void LockFileHandle::release()
{
    if (handle < 0)
        return;
    // The handle does not share deletion, so the file can be deleted only once it is closed. If
    // another run takes it in between, that run's handle blocks the deletion in the same way and
    // its lock file stays.
    CloseHandle(as_handle(handle));
    DeleteFileW(native_name(held_path).c_str());
    handle = -1;
    held_path.clear();
}

bool LockFileHandle::is_held() const
{
    return handle >= 0;
}

qint64 LockFileHandle::holder_of(const QString &path)
{
    // Writing must be shared here, since the holder has the file open for writing and the open
    // would fail otherwise.
    HANDLE file = CreateFileW(native_name(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    char text[32] = {};
    DWORD got = 0;
    const bool read = ReadFile(file, text, sizeof text - 1, &got, nullptr);
    CloseHandle(file);
    return read && got > 0 ? QByteArray(text, int(got)).trimmed().toLongLong() : 0;
}

bool LockFileHandle::remove_link(const QString &path)
{
    // An ordinary file at the path is left alone and gives false.
    return QFileInfo(path).isSymLink() && DeleteFileW(native_name(path).c_str());
}
