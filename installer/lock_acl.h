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

// What an entry below a folder with the list `parent` inherits from it, as
// Windows passes a list down to a new entry: each entry of `parent` that
// reaches that kind of entry, marked inherited, and for a folder still
// passed on below. Into `child`, `size` bytes; 0, or the system's error.
inline DWORD MakeInheritedAcl(PACL parent, bool folder, PACL child, DWORD size) {
    if (!InitializeAcl(child, size, ACL_REVISION)) return GetLastError();
    for (DWORD i = 0; i < parent->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(parent, i, &entry)) return GetLastError();
        const BYTE flags = static_cast<ACE_HEADER*>(entry)->AceFlags;
        BYTE inherited;
        if (!folder) {
            if (!(flags & OBJECT_INHERIT_ACE)) continue;
            inherited = INHERITED_ACE;
        } else if (flags & CONTAINER_INHERIT_ACE) {
            // Applies to the folder and, unless it stops here, to what is below.
            inherited =
                INHERITED_ACE |
                (flags & NO_PROPAGATE_INHERIT_ACE ? 0 : flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE));
        } else if ((flags & OBJECT_INHERIT_ACE) && !(flags & NO_PROPAGATE_INHERIT_ACE)) {
            // Only for the files below: it passes through the folder.
            inherited = INHERITED_ACE | OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE;
        } else {
            continue;
        }
        // The lock's lists hold only allowed entries.
        if (static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE) return ERROR_INVALID_ACL;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (!AddAccessAllowedAceEx(child, ACL_REVISION, inherited, allowed->Mask, &allowed->SidStart))
            return GetLastError();
    }
    return 0;
}

// Room for an inherited lock list: three entries, each with the largest SID.
constexpr DWORD kInheritedAclSize = sizeof(ACL) + 3 * (sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE);
