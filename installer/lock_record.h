// The record of the MSI's lock (GravaCaminho /msi /proteger <marca>), kept
// for its rollback beside the kept path files: one fixed value under HKLM,
// bounded by its type, that carries the install's mark, whether the lock made
// the folder or swapped it, the identities of the old folder and the new
// one, and where the old one went. Nothing of a user's tree is kept.
#pragma once

#include <windows.h>

#include "installer/command.h"
#include "installer/kept_copies.h"
#include "shell/held_files.h"

// The old folder's aside name: the folder's, the lock's aside part, the
// time, a suffix.
inline constexpr int kMaxAsideName = 64;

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

// Reads the record: 0, ERROR_FILE_NOT_FOUND when there is none, or the
// system's error.
DWORD ReadKeptLock(KeptLock& kept);

// Drops what any earlier lock kept: this record, and the values older
// versions kept for each entry of the tree ("Proteger:" and a name, "Proteger
// criou a pasta"). 0, or the system's error.
DWORD DropKeptLock();
