#include "installer/lock.h"

#include "installer/lock_acl.h"
#include "shell/handles.h"

namespace {

LockOutcome Failed(const wchar_t* what, DWORD code) {
    LockOutcome outcome;
    outcome.ErrorCode = code ? code : ERROR_GEN_FAILURE;
    lstrcpynW(outcome.What, what, MAX_PATH);
    return outcome;
}

}  // namespace

LockOutcome LockFolder(const wchar_t* folder) {
    WellKnownSid administrators(WinBuiltinAdministratorsSid);
    if (!administrators.ok) return Failed(L"SID", GetLastError());
    PACL list = nullptr;
    if (DWORD code = MakeLockAcl(&list)) return Failed(L"lista de acesso", code);
    UniqueLocal listOwner(list);
    // The owner too: whoever created the folder (a user's first run) could
    // otherwise give himself the rights back.
    if (DWORD code = SetNamedSecurityInfoW(
            const_cast<wchar_t*>(folder), SE_FILE_OBJECT,
            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
            administrators.Get(), nullptr, list, nullptr))
        return Failed(L"pasta", code);

    // The files already there: owned by the administrators, with only the
    // folder's rights (a user's own file would otherwise stay his).
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return Failed(L"lista vazia", GetLastError());
    wchar_t pattern[MAX_PATH + 2];
    lstrcpynW(pattern, folder, MAX_PATH);
    lstrcatW(pattern, L"\\*");
    WIN32_FIND_DATAW found;
    UniqueFind search(FindFirstFileW(pattern, &found));
    if (!search.Valid()) return Failed(L"arquivos", GetLastError());
    do {
        if (!lstrcmpW(found.cFileName, L".") || !lstrcmpW(found.cFileName, L"..")) continue;
        wchar_t child[MAX_PATH * 2];
        lstrcpynW(child, folder, MAX_PATH);
        lstrcatW(child, L"\\");
        lstrcatW(child, found.cFileName);
        if (DWORD code = SetNamedSecurityInfoW(child, SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                   UNPROTECTED_DACL_SECURITY_INFORMATION,
                                               administrators.Get(), nullptr, &empty, nullptr))
            return Failed(found.cFileName, code);
    } while (FindNextFileW(search.Get(), &found));
    if (GetLastError() != ERROR_NO_MORE_FILES) return Failed(L"arquivos", GetLastError());
    return {};
}
