// The lock of the folder of the path files (GravaCaminho /proteger): after
// it, c:\zandolir and everything in it are a folder and files that the lock
// itself made, owned by the administrators with the access list of
// lock_acl.h, so that no handle a user opened before it reaches them.
// Locking an object where it stands would not take such a handle back.
//
// The folder above (C:\) is held, and the folder opened by its name in it
// without following it, with the right to move it. Then:
// - missing: it is made new there, with the lock's owner and list given at
//   its creation;
// - made by an earlier lock (its identity is the one recorded under HKLM,
//   kLockedKey, and its own owner and list are exactly the lock's): left in
//   place;
// - otherwise swapped: a new folder is made beside it under a name nobody
//   can have taken, with the lock's owner and list; the path files of the
//   twelve profiles found in the old one (each opened by its name in the
//   held old folder without following it, a plain file of one name and at
//   most kMaxKept bytes, else refused) are copied into new files of it; the
//   old folder moves aside to kAsidePart and the time, and the new one takes
//   its name, both through the held handles. A refusal before the moves
//   removes what was made: nothing is changed. A refused second move puts the
//   old folder back.
#pragma once

#include <windows.h>

#include "installer/lock_acl.h"
#include "installer/lock_record.h"
#include "shell/handles.h"
#include "shell/held_files.h"

// The name the old folder moves aside to: the folder's name, this, and the
// local time (AAAAMMDD-hhmmss), with a random part and a count when taken.
inline constexpr wchar_t kAsidePart[] = L"-antes-da-protecao-";
// The record of the folder the lock made last, under HKLM: its identity.
inline constexpr wchar_t kLockedKey[] = L"Software\\Zandolir\\Inicializadores Zandolir\\Protecao";
inline constexpr wchar_t kLockedValue[] = L"Pasta";

// The longest full name of a folder the lock makes or moves, and of a path
// file's bare name; a longer folder name is refused.
inline constexpr int kMaxFolderName = 128;

// How many names are tried for a folder the lock or its undo makes or moves
// beside it, before it gives up.
inline constexpr int kNameTries = 9;

// Where the lock stopped, or what it did.
enum class LockStep {
    None,
    List,       // making the lock's owner and list
    Above,      // holding the folder above
    Folder,     // the folder itself: opening it, or a file in its place
    PathFile,   // a path file of the old folder, named in What
    Make,       // making the new folder or a file in it
    MoveAside,  // moving the old folder aside: refused while something in it is open
    MoveIn,     // the new folder to the folder's name
    Keep,       // the MSI's record of what to undo
};

// ERROR_DIRECTORY_NOT_SUPPORTED, which the compiler's headers lack: a
// folder where a path file should be.
inline constexpr DWORD kFolderAtPathFile = 336;

enum class LockDone { Created, LeftInPlace, Swapped };

struct LockOutcome {
    DWORD ErrorCode = 0;  // 0: done
    LockStep Step = LockStep::None;
    // Link or HardLinked: the folder (Step Folder) or a path file refused.
    EntryState Found = EntryState::Plain;
    LockDone Done = LockDone::Created;
    // After a failure, the old folder still aside (at Aside): said as such.
    bool Partial = false;
    wchar_t What[kMaxFolderName] = {};   // a path file's bare name
    wchar_t Aside[kMaxFolderName] = {};  // where the old folder is, once moved
    // A folder the lock made and could not remove again, by its full name.
    wchar_t LeftBehind[kMaxFolderName] = {};
    // Where what a user put at the folder's name between two moves went.
    wchar_t Taken[kMaxFolderName] = {};
};

// The owner and list the lock gives: the administrators', protected from
// what the object above would pass down, with MakeLockAcl's list of `full`
// and `usersRights` (installer/lock_acl.h). `code` is 0, or the system's
// error.
struct LockDescriptor {
    explicit LockDescriptor(DWORD full = FILE_ALL_ACCESS,
                            DWORD usersRights = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);
    WellKnownSid administrators;
    PACL list = nullptr;
    UniqueLocal listOwner;
    SECURITY_DESCRIPTOR descriptor;
    DWORD code = 0;
};

// Room for the largest owner and list a descriptor can hold.
struct SecurityRoom {
    alignas(void*) BYTE Bytes[0x10000 + 1024];
};

// The owner and list of the held `object` (opened with READ_CONTROL): 0, with
// `locked` when they are exactly what the lock gives (the administrators
// the owner, the lock's list, protected), and `owner` pointing into `room`
// (null when there is none); or the system's code.
DWORD LookAtLockSecurity(HANDLE object, SecurityRoom& room, bool& locked, PSID& owner);

// Enables, in this process's token, the privileges that let the lock, its
// undo and the writes take a file whatever its list says (ownership,
// restore, backup). A privilege the token lacks is no error: the calls that
// need it then say what they miss.
void EnablePrivileges();

// The lock of `folder` (a full name, "c:\\zandolir"); with `mark`, for the
// MSI: first drops what an earlier install kept for its rollback, and keeps
// what the rollback of this one undoes (installer/lock_record.h) before it
// says done. A path file that is over kMaxKept gives ERROR_FILE_TOO_LARGE,
// a folder at its name kFolderAtPathFile.
LockOutcome LockFolder(const wchar_t* folder, const wchar_t* mark = nullptr);

// `folder` split into the folder above it ("c:\\") and its own bare name;
// false for a name with no folder above, or too long for the names the
// lock gives beside it.
bool SplitFolder(const wchar_t* folder, wchar_t (&above)[kMaxFolderName], const wchar_t*& bareName);

// A failed lock or undo: `step`, the system's `code` (never 0), and the
// bare name `what` it was at.
LockOutcome LockFailed(LockStep step, DWORD code, const wchar_t* what = L"");

// The full name of `bareName` in `above` ("c:\\"), for the lines; `above`
// alone when both would not fit.
void FullName(const wchar_t* above, const wchar_t* bareName, wchar_t (&full)[kMaxFolderName]);

// `name`, `part` ("-nova-"), a random number in hex drawn for this name
// (RtlGenRandom), '-' and `attempt` (0 to 9): a name beside the folder for
// something the lock or its undo makes or moves there, which no user can
// make first. `name` is as SplitFolder allows it.
void BesideName(const wchar_t* name, const wchar_t* part, int attempt, wchar_t (&beside)[kMaxFolderName]);

// Moves the held `folder` to `name` in the held `above`. Something found at
// the name (a folder, a junction, a file: a user's, as the name was free a
// moment ago) is moved aside through its own handle, never followed nor
// deleted, to `name`-de-usuario-..., which `taken` gets; then the move is
// tried again, kNameTries times at most. 0, or the system's code.
DWORD TakeName(HANDLE above, HANDLE folder, const wchar_t* name, wchar_t (&taken)[kMaxFolderName]);

// Holds the folder above (list, cross, make a folder in it; shared with
// everyone) for the lock and its undo.
DWORD HoldAbove(const wchar_t* above, UniqueFile& held);

// Opens the folder `bareName` in the held `above` without following it,
// with the right to move or delete it besides `access`, shared for reading
// and writing; `check` says what it is (Missing when there is no such
// name). 0, or the system's code.
DWORD OpenToMove(HANDLE above, const wchar_t* bareName, DWORD access, UniqueFile& folder, EntryCheck& check);

// Deletes every plain file in the held `folder` (a read-only one made
// writable first, through its handle), then the folder itself, through its
// handle; the handle is closed. 0, or the system's code (a folder with
// anything else left in it: 145, ERROR_DIR_NOT_EMPTY).
DWORD RemoveMadeFolder(UniqueFile& folder);
