// The lock of the folder of the path files (GravaCaminho /proteger): owned by
// the administrators, with the access list of lock_acl.h, and every file
// already in it owned by them too, with only the folder's rights. Every
// entry is opened without following it and locked through its handle; the
// lock refuses, before it changes anything, when the folder or anything in
// its tree is a link or a file with more than one name, as the list would
// otherwise reach what that points to.
#pragma once

#include <windows.h>

#include "installer/entry.h"

struct LockOutcome {
    DWORD ErrorCode = 0;  // 0: done
    // Link or HardLinked: refused for that entry, named in What.
    EntryState Found = EntryState::Plain;
    // What failed: a step ("pasta", "lista de acesso", ...) or an entry's
    // name below the folder.
    wchar_t What[MAX_PATH] = {};
};

LockOutcome LockFolder(const wchar_t* folder);
