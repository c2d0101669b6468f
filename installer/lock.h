// The lock of the folder of the path files (GravaCaminho /proteger): after
// it, c:\zandolir and everything in it are a folder and files that the lock
// itself made, owned by the administrators with the access list of
// lock_acl.h, so that no handle a user opened before it reaches them.
// Locking an object where it stands would not take such a handle back.
//
// The folder above (C:\) is held, and the folder opened by its name in it
// without following it, to look at it: the right to move it is asked for
// only to swap it, of the same folder, so that a program whose current
// folder it is keeps no lock from finding it already made. Then:
// - missing: it is made new there, with the lock's owner and list given at
//   its creation;
// - made by an earlier lock (its identity is the one recorded under HKLM,
//   kLockedKey, and its own owner and list are exactly the lock's): left in
//   place;
// - otherwise swapped: a new folder is made beside it under a name nobody
//   can have taken, with the lock's owner and list; the path files of the
//   twelve profiles found in the old one (each opened by its name in the
//   held old folder without following it, a plain file of one name and at
//   most kMaxKept bytes) are copied into new files of it, and one that is
//   not stays in the old folder, named, without stopping the lock; the
//   old folder moves aside to kAsidePart and the time, and the new one takes
//   its name, both through the held handles (installer/folder_moves.h). A
//   refusal before the moves removes what was made: nothing is changed. A
//   refused second move puts the old folder back.
#pragma once

#include <windows.h>

#include "installer/ending.h"
#include "installer/folder_moves.h"
#include "installer/lock_record.h"
#include "installer/said.h"

// How the lock or its undo ended, in the table's words (installer/said.h):
// - the lock: Done (made where there was none), LeftInPlace, Swapped (with
//   LeftOut); or Link and HardLinked (the folder), MoveRefused (the
//   old folder would not move, nothing changed), NamesTaken (every name it
//   tried beside the folder was taken), Failed (the system's ErrorCode, at
//   Step);
// - its undo: NothingKept, Done (the folder it made removed), PutBack; or
//   NotTheMade and NotTheOld (something else at a name it recorded: nothing
//   changed), Failed.
// A failure that left something changed (Partial, LeftBehind, Taken) is
// always Failed, as its line names what it left.
struct LockOutcome {
    Ending End = Ending::Done;
    DWORD ErrorCode = 0;  // the system's, when it has one
    LockStep Step = LockStep::Folder;
    // After a failure, the old folder still aside (at Aside): said as such.
    bool Partial = false;
    wchar_t What[kMaxFolderName] = {};   // a path file's bare name
    wchar_t Aside[kMaxFolderName] = {};  // where the old folder is, once moved
    // A folder the lock made and could not remove again, by its full name.
    wchar_t LeftBehind[kMaxFolderName] = {};
    // Where what a user put at the folder's name between two moves went.
    wchar_t Taken[kMaxFolderName] = {};
    // Swapped: bit i, the path file of kPathFileModules[i] stayed
    // in the old folder (a link, a second name, a folder, a file far over a
    // path file, one that could not be read).
    uint16_t LeftOut = 0;
    // Swapped: bit i, that path file was carried over, with its line 1 (the
    // bytes before the first CR or LF, cut at kCarriedLineCapacity).
    uint16_t Carried = 0;
    char CarriedLine[kModuleCount][kCarriedLineCapacity + 1] = {};

    bool Stopped() const { return ::Stopped(End); }
};

// The lock of `folder` (a full name, "c:\\zandolir"); with `mark`, for the
// MSI: first drops what an earlier install kept for its rollback, and keeps
// what the rollback of this one undoes (installer/lock_record.h) before it
// says done.
LockOutcome LockFolder(const wchar_t* folder, const wchar_t* mark = nullptr);

// A failed lock or undo: `step`, the system's `code` (0 for an ending that
// needs none), the bare name `what` it was at, and how it ended.
LockOutcome LockFailed(LockStep step, DWORD code, const wchar_t* what = L"", Ending end = Ending::Failed);
