#include "installer/entry.h"

#include <utility>

UniqueFile OpenEntry(const wchar_t* name, DWORD access) {
    return UniqueFile(CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

EntryCheck CheckEntry(const wchar_t* name, DWORD access, UniqueFile* opened) {
    const DWORD nameAttributes = GetFileAttributesW(name);
    // A missing name may still be a link that points nowhere: the open says.
    UniqueFile entry(OpenEntry(name, access | FILE_READ_ATTRIBUTES));
    if (!entry.Valid()) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {EntryState::Missing, 0, 0};
        return {EntryState::Unknown, 0, code ? code : ERROR_GEN_FAILURE};
    }
    EntryCheck check = CheckOpenEntry(entry.Get(), nameAttributes);
    if (opened && check.State == EntryState::Plain) *opened = std::move(entry);
    return check;
}

void EnablePrivileges() {
    HANDLE opened;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &opened)) return;
    UniqueHandle token(opened);
    for (const wchar_t* name : {L"SeTakeOwnershipPrivilege", L"SeRestorePrivilege", L"SeBackupPrivilege"}) {
        TOKEN_PRIVILEGES privileges = {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // One at a time: one the token lacks does not keep the others off.
        if (LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
            (void)AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
    }
}
