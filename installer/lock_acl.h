// The access list that GravaCaminho /proteger gives c:\zandolir, inherited by
// every file in it: administrators and the system may do anything, users
// may only read. Shared with the install test, which checks it. The keys of
// HKLM that GravaCaminho keeps its records in (installer/kept_keys.h) get
// the same list without the users' entry.
#pragma once

#include <windows.h>
// clang-format off: the security headers need windows.h first.
#include <aclapi.h>
// clang-format on

// A well-known SID in a buffer of its own.
struct WellKnownSid {
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = sizeof bytes;
        ok = CreateWellKnownSid(type, nullptr, bytes, &size);
    }
    PSID Get() { return bytes; }
    BYTE bytes[SECURITY_MAX_SID_SIZE];
    BOOL ok;
};

inline EXPLICIT_ACCESSW Grant(DWORD rights, PSID sid) {
    EXPLICIT_ACCESSW access = {};
    access.grfAccessPermissions = rights;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    return access;
}

// 0 and the list in `acl` (free it with LocalFree), or the system's error:
// `full` for the administrators and the system, `usersRights` for the users
// (no entry for them when 0).
inline DWORD MakeLockAcl(PACL* acl, DWORD full = FILE_ALL_ACCESS,
                         DWORD usersRights = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE) {
    WellKnownSid administrators(WinBuiltinAdministratorsSid), system(WinLocalSystemSid),
        users(WinBuiltinUsersSid);
    if (!administrators.ok || !system.ok || !users.ok) return GetLastError();
    EXPLICIT_ACCESSW entries[] = {
        Grant(full, administrators.Get()),
        Grant(full, system.Get()),
        Grant(usersRights, users.Get()),
    };
    return SetEntriesInAclW(usersRights ? 3 : 2, entries, nullptr, acl);
}
