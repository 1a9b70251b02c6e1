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

namespace {

// Whether the access entry names a group every user of the machine is in.
bool names_every_user(PSID sid)
{
    for (const WELL_KNOWN_SID_TYPE group : {WinWorldSid, WinBuiltinUsersSid, WinAuthenticatedUserSid}) {
        BYTE known[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof known;
        if (::CreateWellKnownSid(group, nullptr, known, &size) && ::EqualSid(sid, known))
            return true;
    }
    return false;
}

}

// Qt reports the write bits of every file and folder as set here (it reads
// no access list by default, and its own lookup asks a function Wine lacks):
// the access list itself is read for an entry that lets every user change
// the path (Everyone, Users or Authenticated Users), as "others" may on
// Linux. A list that cannot be read counts as open to every user, so that a
// key is never trusted on a guess.
bool FolderAccess::may_be_changed_by_everyone(const QString &path)
{
    // The same bits mean writing to a file and adding to a folder.
    constexpr ACCESS_MASK kChanging = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC
                                      | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                                nullptr, &descriptor)
        != ERROR_SUCCESS)
        return true;
    bool changing = acl == nullptr;   // no list at all: no limits
    for (DWORD index = 0; acl && !changing && index < acl->AceCount; ++index) {
        void *entry = nullptr;
        if (!::GetAce(acl, index, &entry))
            continue;
        auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(entry);
        changing = allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE
                   && (allowed->Header.AceFlags & INHERIT_ONLY_ACE) == 0 && (allowed->Mask & kChanging) != 0
                   && names_every_user(&allowed->SidStart);
    }
    ::LocalFree(descriptor);
    return changing;
}
