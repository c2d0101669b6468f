// What GravaCaminho /msi keeps of the path files it replaces, for /desfazer:
// one value a path file, named after it, under a key of HKLM that only
// administrators and the system may write (installer/kept_keys.h), so that
// no user can put something there for the rollback to bring into
// c:\zandolir. Its data: the file's
// attributes, the length of its owner and list (a self-relative security
// descriptor), those in a room of kMaxKeptDescriptor, then its bytes; or
// kAbsent alone when there was no file. The rollback gives the file it writes back that owner and list from
// its making, so that it is readable by nobody who could not read the file
// it stands for.
#pragma once

#include <windows.h>

#include <cstddef>

#include "installer/kept_keys.h"
#include "shell/held_files.h"

inline constexpr wchar_t kKeptKey[] = L"Software\\Zandolir\\Inicializadores Zandolir\\Desfazer";
static_assert(sizeof kKeptKey / sizeof(wchar_t) <= kMaxKeyName);
// Its own name, in the key above it: the end of kKeptKey.
inline constexpr const wchar_t* kKeptKeyName =
    kKeptKey + sizeof kKeptKey / sizeof(wchar_t) - sizeof "Desfazer";
inline constexpr DWORD kAbsent = INVALID_FILE_ATTRIBUTES;
// A path file is a line of a few hundred bytes; a file far larger than any
// is not kept, and not replaced either.
inline constexpr DWORD kMaxKept = 64 * 1024;
// The attributes that are kept and put back.
inline constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The owner and list of a path file are a few entries; a longer one is not
// kept, and the file not replaced.
inline constexpr DWORD kMaxKeptDescriptor = 4096;

struct Kept {
    DWORD Attributes;
    DWORD DescriptorLength;
    BYTE Descriptor[kMaxKeptDescriptor];
    char Bytes[kMaxKept];
    DWORD Length;
};
// The value's data is the start of it, as it is.
static_assert(offsetof(Kept, Bytes) == 2 * sizeof(DWORD) + kMaxKeptDescriptor);

// 0 once the bytes `kept` holds are the file `fileName` (a path file's full
// name) in the held `folder` (held with READ_CONTROL), with the kept owner,
// list and attributes: a new file, made with them, takes the name over
// (shell/held_files.h PutInPlace). In the locked folder it gets what the
// lock gives its files instead: a rollback never brings the owner or list
// of a file from before the lock into it.
// The system's code otherwise, the name as it was.
DWORD PutBackKept(const HeldFolder& folder, const char* fileName, const Kept& kept);

// 0 once what the open `file` (GENERIC_READ) holds, with its owner and list
// (or, for a Missing `check`, its absence) is kept under `valueName`;
// ERROR_FILE_TOO_LARGE for a file over kMaxKept, ERROR_INSUFFICIENT_BUFFER
// for an owner and list over kMaxKeptDescriptor.
DWORD Keep(const wchar_t* valueName, HANDLE file, const EntryCheck& check);
// Reads what was kept under `valueName`: 0 and `kept` points at it (until the
// next call), ERROR_FILE_NOT_FOUND when nothing is, or the system's error.
DWORD ReadKept(const wchar_t* valueName, const Kept*& kept);
// 0 once nothing is kept under `valueName`, also when nothing was.
DWORD DropKept(const wchar_t* valueName);
// 0 once the key of the kept copies is gone, also when it was not there.
DWORD DropKeptKey();
