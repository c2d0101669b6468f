// A name in c:\zandolir as GravaCaminho's privileged steps see it: opened
// without following it, and looked at through the open handle. That folder
// is usually a user's, so any user may have put a junction, a symbolic link
// or a second name of another file (a hard link) there, for the local system
// to write, move, delete or lock what it points to.
#pragma once

#include <windows.h>

#include "shell/handles.h"

enum class EntryState {
    Missing,     // no such name
    Plain,       // a file or a folder, the name its only one
    Link,        // a reparse point: junction, symbolic link, mount point
    HardLinked,  // a file with more than one name
    Unknown,     // it could not be looked at: ErrorCode says why
};

struct EntryCheck {
    EntryState State = EntryState::Unknown;
    DWORD Attributes = 0;  // the entry's own, for Plain
    DWORD ErrorCode = 0;   // for Unknown
};

// Opens `name` itself, never what it points to, with `access`; sharing
// everything, so that a launcher reading its path file meanwhile is not
// disturbed. Backup semantics: folders open too, and with the privileges of
// EnablePrivileges the lists of a file do not stand in the way.
UniqueFile OpenEntry(const wchar_t* name, DWORD access);
// What the open entry is. `nameAttributes` are the ones a look-up by name
// found (INVALID_FILE_ATTRIBUTES for none): a link may show there only.
EntryCheck CheckOpenEntry(HANDLE entry, DWORD nameAttributes);
// Looks `name` up by name and through a handle opened with `access` as well,
// which `opened`, when given, then holds (for a Plain entry).
EntryCheck CheckEntry(const wchar_t* name, DWORD access = 0, UniqueFile* opened = nullptr);

// Enables, in this process's token, the privileges that let the lock take a
// file whatever its list says (ownership, restore, backup). A privilege the
// token lacks is no error: the lock's own calls then say what they miss.
void EnablePrivileges();
