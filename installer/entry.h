// A name in c:\zandolir as GravaCaminho's privileged steps see it: opened
// without following it, and looked at through the open handle. That folder
// is usually a user's, so any user may have put a junction, a symbolic link
// or a second name of another file (a hard link) there, for the local system
// to write, move, delete or lock what it points to. What an entry is
// (EntryState, EntryCheck, CheckOpenEntry) and the steps through handles are
// shell/held_files.h's.
#pragma once

#include <windows.h>

#include "shell/handles.h"
#include "shell/held_files.h"

// Opens `name` itself, never what it points to, with `access`; sharing
// everything, so that a launcher reading its path file meanwhile is not
// disturbed. Backup semantics: folders open too, and with the privileges of
// EnablePrivileges the lists of a file do not stand in the way.
UniqueFile OpenEntry(const wchar_t* name, DWORD access);
// Looks `name` up by name and through a handle opened with `access` as well,
// which `opened`, when given, then holds (for a Plain entry).
EntryCheck CheckEntry(const wchar_t* name, DWORD access = 0, UniqueFile* opened = nullptr);

// Enables, in this process's token, the privileges that let the lock take a
// file whatever its list says (ownership, restore, backup). A privilege the
// token lacks is no error: the lock's own calls then say what they miss.
void EnablePrivileges();
