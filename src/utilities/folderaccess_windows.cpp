#include "folderaccess.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <windows.h>
#include <aclapi.h>

namespace {

// The same bits mean writing to a file and adding to a folder.
constexpr DWORD kChangingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;

// Whether the access list grants a changing right to the well-known group.
bool grants_change(PACL list, WELL_KNOWN_SID_TYPE group)
{
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    if (!::CreateWellKnownSid(group, nullptr, sid, &size))
        return false;
    TRUSTEE_W trustee {};
    ::BuildTrusteeWithSidW(&trustee, sid);
    ACCESS_MASK rights = 0;
    return ::GetEffectiveRightsFromAclW(list, &trustee, &rights) == ERROR_SUCCESS && (rights & kChangingRights) != 0;
}

}

// Qt reads only a folder's read-only attribute here, not its access rights,
// so a folder under Program Files looks writable to every user. Creating a
// file (removed at once) is the one answer that holds.
bool FolderAccess::may_create_files_in(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(folder + QStringLiteral("/.k7q2-write-probe-XXXXXX"));
    return probe.open();
}

// Qt reports the write bits of every file and folder as set here (it reads
// no access list by default): the access list itself is asked instead.
bool FolderAccess::may_be_changed_by_everyone(const QString &path)
{
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    // No list at all lets everyone do everything.
    const bool everyone = !list || grants_change(list, WinWorldSid) || grants_change(list, WinBuiltinUsersSid)
                          || grants_change(list, WinAuthenticatedUserSid);
    ::LocalFree(descriptor);
    return everyone;
}
