// The access list that GravaCaminho /proteger gives c:\zandolir, inherited by
// every file in it: administrators and the system may do anything, users
// may only read. Shared with the install test, which checks it.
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

// 0 and the list in `acl` (free it with LocalFree), or the system's error.
inline DWORD MakeLockAcl(PACL* acl) {
    WellKnownSid administrators(WinBuiltinAdministratorsSid), system(WinLocalSystemSid),
        users(WinBuiltinUsersSid);
    if (!administrators.ok || !system.ok || !users.ok) return GetLastError();
    EXPLICIT_ACCESSW entries[] = {
        Grant(FILE_ALL_ACCESS, administrators.Get()),
        Grant(FILE_ALL_ACCESS, system.Get()),
        Grant(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, users.Get()),
    };
    return SetEntriesInAclW(3, entries, nullptr, acl);
}
