// The lock as part of the installation's all-or-nothing. The MSI's lock
// (GravaCaminho /msi /proteger <marca>) keeps one fixed record under HKLM,
// beside the kept path files: the install's mark, whether the lock made the
// folder or swapped it, the identities of the old folder and the new one,
// and where the old one went. Its rollback (/desfazer /proteger <marca>)
// uses a record of its own mark only, acts only on the objects it names (the
// same identities at the same names) and leaves anything else alone; the
// commit (/concluir) drops the key with all it holds. A record bounded by
// its type: nothing of a user's tree is kept.
#pragma once

#include <windows.h>

#include "installer/command.h"
#include "installer/kept_copies.h"
#include "installer/lock.h"

// Under kKeptKey (installer/kept_copies.h).
inline constexpr wchar_t kKeptLockValue[] = L"Proteger";

struct KeptLock {
    wchar_t Mark[kMaxMark + 1];
    DWORD Created;  // 1: the lock made the folder; 0: it swapped it
    FileIdentity Old, New;
    wchar_t Aside[kMaxAsideName + 1];
};

// Keeps `kept`. 0, or the system's error.
DWORD KeepLock(const KeptLock& kept);

// Drops what any earlier lock kept: this record, and the values older
// versions kept for each entry of the tree ("Proteger:" and a name, "Proteger
// criou a pasta"). 0, or the system's error.
DWORD DropKeptLock();

enum class UndoDone { NothingKept, Removed, PutBack };

// Undoes the lock whose record carries `mark`: the folder it made removed
// (when empty), or the folder it swapped in removed and the old one moved
// back to the name. A record of another mark is dropped and not used. When
// the name or the aside name holds something else than what was recorded,
// nothing is changed: ERROR_OBJECT_NOT_FOUND... (see the outcome's Step:
// Folder for the name, MoveAside for the aside name), and the record stays.
LockOutcome UndoLockFolder(const wchar_t* folder, const wchar_t* mark, UndoDone& done);
