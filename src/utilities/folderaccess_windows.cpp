#include "folderaccess.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <windows.h>
#include <aclapi.h>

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

// "Every user" is Windows' Everyone, as "others" are on Linux: the path's
// access list is read (Qt reads only the read-only attribute, and its own
// lookup asks a function Wine lacks); a list that cannot be read counts as
// open to everyone.
bool FolderAccess::may_be_written_by_everyone(const QString &path)
{
    constexpr ACCESS_MASK kWriting = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE
                                     | GENERIC_ALL;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    bool writable = acl == nullptr;   // no list at all: no limits
    for (DWORD index = 0; acl && everyone && !writable && index < acl->AceCount; ++index) {
        void *entry = nullptr;
        if (!::GetAce(acl, index, &entry))
            continue;
        const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        writable = allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && (allowed->Header.AceFlags & INHERIT_ONLY_ACE) == 0
                   && (allowed->Mask & kWriting) != 0
                   && ::EqualSid(const_cast<DWORD *>(&allowed->SidStart), everyone);
    }
    if (everyone)
        ::FreeSid(everyone);
    ::LocalFree(descriptor);
    return writable;
}
