// What GravaCaminho /msi keeps of the path files it replaces, for /desfazer:
// one value a path file, named after it, under a key of HKLM that only
// administrators and the system may write, so that no user can put something
// there for the rollback to bring into c:\zandolir. Its data: the file's
// attributes, then its bytes; or kAbsent alone when there was no file.
#pragma once

#include <windows.h>

#include <cstddef>

#include "shell/held_files.h"

inline constexpr wchar_t kKeptKey[] = L"Software\\Zandolir\\Inicializadores Zandolir\\Desfazer";
inline constexpr DWORD kAbsent = INVALID_FILE_ATTRIBUTES;
// A path file is a line of a few hundred bytes; a file far larger than any
// is not kept, and not replaced either.
inline constexpr DWORD kMaxKept = 64 * 1024;
// The attributes that are kept and put back.
inline constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

struct Kept {
    DWORD Attributes;
    char Bytes[kMaxKept];
    DWORD Length;
};
// The value's data is the start of it, as it is.
static_assert(offsetof(Kept, Bytes) == sizeof(DWORD));

// 0 once what the open `file` holds (or, for a Missing `check`, its absence)
// is kept under `valueName`; ERROR_FILE_TOO_LARGE for a file over kMaxKept.
DWORD Keep(const wchar_t* valueName, HANDLE file, const EntryCheck& check);
// Reads what was kept under `valueName`: 0 and `kept` points at it (until the
// next call), ERROR_FILE_NOT_FOUND when nothing is, or the system's error.
DWORD ReadKept(const wchar_t* valueName, const Kept*& kept);
// 0 once nothing is kept under `valueName`, also when nothing was.
DWORD DropKept(const wchar_t* valueName);
// 0 once the key of the kept copies is gone, also when it was not there.
DWORD DropKeptKey();
