// The lock of the folder of the path files (GravaCaminho /proteger): owned by
// the administrators, with the access list of lock_acl.h, and every file
// already in it owned by them too, with only the folder's rights.
#pragma once

#include <windows.h>

struct LockOutcome {
    DWORD ErrorCode = 0;  // 0: done
    // What failed: a step ("pasta", "lista de acesso", ...) or a file's name.
    wchar_t What[MAX_PATH] = {};
};

LockOutcome LockFolder(const wchar_t* folder);
