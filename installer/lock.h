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

#include "installer/said.h"
#include "shell/handles.h"
#include "shell/held_files.h"

struct LockOutcome {
    DWORD ErrorCode = 0;  // 0: done
    // Link or HardLinked: refused for that entry.
    EntryState Found = EntryState::Plain;
    // What failed or was refused: the folder, a step of the lock's own, or
    // the entry below the folder named in Entry ("a\b.txt").
    LockPart Part = LockPart::Folder;
    wchar_t Entry[MAX_PATH] = {};
};

LockOutcome LockFolder(const wchar_t* folder);

// Enables, in this process's token, the privileges that let the lock, its
// keep and its undo take a file whatever its list says (ownership, restore,
// backup). A privilege the token lacks is no error: the lock's own calls
// then say what they miss.
void EnablePrivileges();

// How deep the walk goes below the folder; a tree deeper than that is
// refused, as its names would not fit either.
inline constexpr int kLockDepth = 16;

// The walk the lock, its keep and its undo share.

// What every open of the walk asks besides its own: to look at the entry;
// and, for a folder, to list and cross it. Nothing that touches a file's
// bytes, so that a user who holds his file open, sharing nothing, does not
// keep it out of the lock.
constexpr DWORD kLookAccess = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kListAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE;

// Opens `name`, one name with no "\\", in the held `parent` with `access`
// and kLookAccess, and kListAccess for what `nameAttributes` (as a listing
// found them) show as a folder; the walk's own rights on HeldFolder::Open.
// Backup intent, so that with EnablePrivileges a list that shuts the
// administrators out does not stand in the way.
OpenedEntry OpenChecked(const HeldFolder& parent, const wchar_t* name, DWORD access, DWORD nameAttributes);

// Called for each entry below the walked folder, parents before what is in
// them, with the entry's handle, its name relative to the folder ("a\b.txt")
// and what it is; a non-empty outcome stops the walk.
using VisitEntry = LockOutcome (*)(void* context, HANDLE entry, const wchar_t* name, const EntryCheck& check);

// Walks the tree below the held `folder`, each entry opened with `access` by
// OpenChecked. A link or a file with several names is given to `visit` and
// not entered.
LockOutcome WalkTree(const HeldFolder& folder, DWORD access, VisitEntry visit, void* context);

// The outcome for a failed step of the lock's own, or the folder.
LockOutcome LockFailed(LockPart part, DWORD code);
// The outcome for a failed entry, named below the folder.
LockOutcome EntryFailed(const wchar_t* entry, DWORD code);
// The outcome that refuses the folder (a null `entry`) or `entry` for what
// `check` found; empty for a plain or missing one.
LockOutcome LockRefused(const wchar_t* entry, const EntryCheck& check);
