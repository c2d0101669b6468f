// The lock of the folder of the path files (GravaCaminho /proteger): owned by
// the administrators, with the access list of lock_acl.h, and every file and
// folder in its tree owned by them too, with only the entries it inherits
// from there. Nothing is set by name, and nothing spreads by itself: the
// folder is opened without following it and set through its handle with a
// call that passes nothing down; then each entry below is opened by its name
// relative to its parent's held handle, without following it, looked at
// through its own handle and set through it, its own list computed as the
// folder would pass it down. The whole tree is looked at first, so that a
// link or a file with more than one name (a hard link) there is refused
// before anything changes; one that appears while the lock runs is refused
// when its turn comes, and never gets the lock's owner or list (what was
// locked before it stays locked).
#pragma once

#include <windows.h>

#include "installer/entry.h"
#include "shell/handles.h"

struct LockOutcome {
    DWORD ErrorCode = 0;  // 0: done
    // Link or HardLinked: refused for that entry, named in What.
    EntryState Found = EntryState::Plain;
    // What failed: a step ("pasta", "lista de acesso", ...) or an entry's
    // name below the folder.
    wchar_t What[MAX_PATH] = {};
};

LockOutcome LockFolder(const wchar_t* folder);

// The walk the lock, its keep and its undo share.

// What every open of the walk asks besides its own: to look at the entry;
// and, for a folder, to list and cross it. Nothing that touches a file's
// bytes, so that a user who holds his file open, sharing nothing, does not
// keep it out of the lock.
constexpr DWORD kLookAccess = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kListAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE;

// Opens `name`, one name with no "\\", in the folder held by `parent`
// (shell/held_files.h's OpenInFolder): the entry itself, never what it points
// to, with `access` and kLookAccess, and kListAccess for what `nameAttributes`
// (as a listing found them) show as a folder; sharing all but its deletion
// (held, it cannot be moved away); `check` says what it is, with those
// attributes too (Wine shows a Unix link there only). Backup intent, so
// that with EnablePrivileges a list that shuts the administrators out does
// not stand in the way.
UniqueFile OpenChecked(HANDLE parent, const wchar_t* name, DWORD access, DWORD nameAttributes,
                       EntryCheck& check);

// `folder` itself, held by shell/held_files.h's HoldFolder with `access`
// besides and looked at as above: Missing when there is no such folder,
// Unknown (ERROR_DIRECTORY) for a file in its place.
UniqueFile OpenFolder(const wchar_t* folder, DWORD access, EntryCheck& check);

// Called for each entry below the walked folder, parents before what is in
// them, with the entry's handle, its name relative to the folder ("a\b.txt")
// and what it is; a non-empty outcome stops the walk.
using VisitEntry = LockOutcome (*)(void* context, HANDLE entry, const wchar_t* name, const EntryCheck& check);

// Walks the tree below the held `folder`, each entry opened with `access` by
// OpenInFolder. A link or a file with several names is given to `visit` and
// not entered.
LockOutcome WalkTree(HANDLE folder, DWORD access, VisitEntry visit, void* context);

// The outcome for a failed step or entry.
LockOutcome LockFailed(const wchar_t* what, DWORD code);
// The outcome that refuses `what` for what `check` found; empty for a plain
// or missing entry.
LockOutcome LockRefused(const wchar_t* what, const EntryCheck& check);
