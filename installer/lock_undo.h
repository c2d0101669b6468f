// The lock as part of the installation's all-or-nothing: before the MSI's
// lock (GravaCaminho /msi /proteger), what c:\zandolir and every entry below
// it had (owner and access list) is kept under HKLM, beside the kept path
// files; the rollback (GravaCaminho /desfazer /proteger) puts it back, and
// the commit (/concluir) drops the key with all it holds.
//
// One value an entry, named kKeptLockPrefix and its name below the folder
// (the folder itself: the prefix alone), holding its self-relative security
// descriptor (owner and list); kFolderCreatedValue says that the install made
// the folder, which the rollback then removes if it is empty.
#pragma once

#include <windows.h>

#include "installer/kept_copies.h"
#include "installer/lock.h"

// Under kKeptKey (installer/kept_copies.h), beside the path files' copies;
// values only, as the commit deletes the key whole.
constexpr wchar_t kKeptLockPrefix[] = L"Proteger:";
constexpr wchar_t kFolderCreatedValue[] = L"Proteger criou a pasta";

// Keeps what `folder` and its tree have, after dropping what an earlier
// install kept; `created` when this install made the folder. Refuses, as the
// lock does, a link or a file with several names in the tree.
LockOutcome KeepBeforeLock(const wchar_t* folder, bool created);

// Puts back what KeepBeforeLock kept, the deepest entries first and the
// folder last, each opened below the folder one name at a time without
// following, and checked; an entry gone since is passed over. A link or a
// file with several names where a kept entry was is left as it is, named in
// the outcome, and the rest put back all the same. Then the folder, if the
// install made it and it is empty, goes; and what was kept, once all of it is
// back. `nothingKept` when there was nothing to put back.
LockOutcome PutBackLock(const wchar_t* folder, bool& nothingKept);

// Drops what KeepBeforeLock kept: 0, or the system's error.
DWORD DropKeptLock();
