// The owner and list the lock gives c:\zandolir and its path files, and the
// look that tells whether an object has exactly them: the lock's "left in
// place" and the report's "protegida" judge by the same code.
#pragma once

#include <windows.h>

#include "installer/lock_acl.h"
#include "shell/handles.h"

// The owner and list the lock gives: the administrators', protected from
// what the object above would pass down, with MakeLockAcl's list of `full`
// and `usersRights` (installer/lock_acl.h). For `PathFiles`, what a path
// file made in the locked folder is given: the administrators' owner and no
// list, so that Windows gives it the folder's, inherited (a new object's
// list is built from its parent's when its maker gives none:
// docs/installer.md). `code` is 0, or the system's error.
struct LockDescriptor {
    struct PathFiles {};
    explicit LockDescriptor(DWORD full = FILE_ALL_ACCESS,
                            DWORD usersRights = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE,
                            bool forPathFiles = false);
    explicit LockDescriptor(PathFiles)
        : LockDescriptor(FILE_ALL_ACCESS, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, true) {}
    WellKnownSid administrators;
    PACL list = nullptr;
    UniqueLocal listOwner;
    SECURITY_DESCRIPTOR descriptor;
    DWORD code = 0;
};

// Room for the largest owner and list a descriptor can hold.
struct SecurityRoom {
    alignas(void*) BYTE Bytes[0x10000 + 1024];
};

// Whether `descriptor` is exactly what the lock gives: for the folder, the
// administrators the owner and the lock's list, protected; for a path file
// (`pathFile`), the administrators or the system the owner (the system
// account's writes own what they make) and the lock's list as the folder
// passes it down: each entry the same, marked inherited alone. `owner`
// points at the descriptor's owner, null when there is none.
bool GivenByLock(PSECURITY_DESCRIPTOR descriptor, bool pathFile, PSID& owner);

// The owner and list of the held `object` (opened with READ_CONTROL): 0, with
// `locked` when they are exactly what the lock gives (GivenByLock), and
// `owner` pointing into `room` (null when there is none); or the system's
// code.
DWORD LookAtLockSecurity(HANDLE object, SecurityRoom& room, bool& locked, PSID& owner, bool pathFile = false);

// Whether the held `folder` (opened with READ_CONTROL) has the lock's owner
// and list; a folder whose list cannot be read is not taken for it.
bool IsLocked(HANDLE folder);

// The path files of the held, locked `folder` (opened with FILE_TRAVERSE)
// that are not what the lock gives its files: bit i, kPathFileModules[i]'s,
// when it is a link, a second name or a folder, or its owner or list is
// not the lock's (GivenByLock), or it could not be looked at. An absent one
// is no harm.
uint16_t PathFilesNotGivenByLock(HANDLE folder);
