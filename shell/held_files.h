// Files in a folder that users can write, acted on only through handles: the
// folder is opened without following it and held, each entry in it is opened
// by a name relative to that held handle, itself and never what it points to,
// looked at through its own handle, and then written, given attributes,
// deleted or renamed through that handle. No step takes a full name that
// someone could have replaced since the look: a junction, a symbolic link or
// a second name of another file (a hard link) put there meanwhile is met as
// what it is, never followed.
//
// The calls behind it are ntdll's (NtCreateFile with a root folder,
// NtQueryDirectoryFile, NtSetInformationFile), found with GetProcAddress:
// they are on every Windows since XP, and kernel32 offers no rename relative
// to a held folder that Wine accepts.
#pragma once

#include <windows.h>

#include <cstddef>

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
    DWORD ErrorCode = 0;   // the system's, for Unknown and Missing
};

// Missing is the one meaning of both "no such file" and "no such path".
inline bool MeansMissing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// What the open entry is. `nameAttributes` are the ones a look-up by name or
// a listing of its folder found (INVALID_FILE_ATTRIBUTES for none): Wine shows
// a Unix link to a folder there only.
EntryCheck CheckOpenEntry(HANDLE entry, DWORD nameAttributes);

// Whether OpenInFolder takes an existing entry, makes a new file, or takes
// a folder and makes it when the name is free.
enum class InFolder { Existing, New, FolderMadeIfMissing };
// Opens `bareName` (no folder part) in the held `folder`, the entry itself
// and never what it points to, with `access` and `share`; folders open too
// for Existing. New makes a new file and refuses a taken name (a file, a
// folder, a link) with 80 (ERROR_FILE_EXISTS). FolderMadeIfMissing refuses a
// file there with 267 (ERROR_DIRECTORY), and `made` says whether this call
// made the folder. A new entry gets `descriptor` (owner and list) when
// given. 0, or the system's code (2 for a missing name).
DWORD OpenInFolder(HANDLE folder, const wchar_t* bareName, DWORD access, DWORD share, InFolder disposition,
                   UniqueFile& opened, bool* made = nullptr, PSECURITY_DESCRIPTOR descriptor = nullptr);

// An entry opened in a held folder, and what its handle shows it is; the
// handle is open for every state but Missing and Unknown.
struct OpenedEntry {
    UniqueFile Handle;
    EntryCheck Check;
};

inline constexpr DWORD kShareAllButDeletion = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A folder opened without following it and held: the right to list it, to
// open names in it and to look at its attributes, shared for reading and
// writing but never for deletion, so that nobody can move it aside and put a
// link in its place while it is held. Every entry in it is opened by its bare
// name relative to it.
class HeldFolder {
public:
    HeldFolder() = default;
    // A folder entry that was opened, checked and is held as above.
    explicit HeldFolder(UniqueFile folder) : handle_(static_cast<UniqueFile&&>(folder)) {}

    // Opens and holds the folder `name` itself, with `moreAccess` besides (the
    // lock's rights to set an owner and a list): what it is, Plain for a
    // folder; a link shows as Link, a file there as Unknown (ERROR_DIRECTORY).
    EntryCheck Hold(const wchar_t* name, DWORD moreAccess = 0);
    // The same, for a folder right below a drive's root that is made when
    // missing: made and opened in one call, through the held root, so that
    // `made` is about the folder held and nobody's folder can take its name
    // in between.
    EntryCheck HoldMadeIfMissing(const wchar_t* name, bool& made);
    HANDLE Get() const { return handle_.Get(); }
    bool Held() const { return handle_.Valid(); }
    void LetGo() { handle_.Reset(); }

    // Opens `bareName` in it, the entry itself and never what it points to,
    // with `access` and FILE_READ_ATTRIBUTES, sharing `share`, and looks at
    // it through that handle, with `nameAttributes` as in CheckOpenEntry;
    // null: as the folder's listing shows the name once it is open.
    OpenedEntry Open(const wchar_t* bareName, DWORD access, DWORD share,
                     const DWORD* nameAttributes = nullptr) const;

private:
    UniqueFile handle_;
};

// Calls `each(context, name, length, attributes)` for every name in the held
// `folder` but "." and "..", as the folder's listing shows it (the name is
// not terminated); `each` returns false to stop. 0, or the system's code.
using EachName = bool (*)(void* context, const wchar_t* name, size_t length, DWORD attributes);
DWORD ListFolder(HANDLE folder, EachName each, void* context);

// The attributes that the held `folder`'s listing shows for `bareName`
// (INVALID_FILE_ATTRIBUTES when it shows no such name), for CheckOpenEntry:
// where Wine shows a link to a folder by name only, it shows it there.
DWORD ListedAttributes(HANDLE folder, const wchar_t* bareName);

// Gives the open `entry` (FILE_WRITE_ATTRIBUTES) exactly `attributes`; 0
// stands for none (FILE_ATTRIBUTE_NORMAL). 0, or the system's code.
DWORD SetAttributesOf(HANDLE entry, DWORD attributes);
// Deletes the open `entry` (DELETE access) once its last handle closes; a
// link goes, never what it points to. 0, or the system's code.
DWORD DeleteOpen(HANDLE entry);
// Gives the open `entry` (DELETE access) the name `bareName` in the held
// `folder`. With `replace`, a file, or a link, that has the name now loses
// it: the name is taken over, what it pointed to keeps its bytes, attributes
// and access list. The system refuses a folder or a read-only file there
// (5), and on Windows a file that is open, unless it has POSIX semantics
// (Windows 10 and NTFS), which are asked first, and every handle on it
// shares its deletion. 0, or the system's code.
DWORD RenameInFolder(HANDLE entry, HANDLE folder, const wchar_t* bareName, bool replace);

// Puts the new file `file` (opened by OpenInFolder with DELETE and
// FILE_WRITE_ATTRIBUTES, its bytes on the disk) in the place of `bareName` in
// the held `folder`, through the handles alone. The file that has the name is
// looked at through a handle of its own: a folder is refused (5), one that
// another program holds open, still after half a second, too (32), a
// read-only one (5) unless
// `replaceReadOnly`. `file` gets `attributes` when given, or else the
// hidden, system and read-only of the file it replaces; read-only only once
// it is in place, so that until then it can be deleted. A read-only file is
// made writable for the rename only through a handle that showed it plain
// (one name, no link), and made read-only again, when the rename fails, only
// if the name still holds that same file. 0, or the system's code; on
// failure the name is as it was, and `file` still open under its own.
DWORD PutInPlace(HANDLE folder, HANDLE file, const wchar_t* bareName, bool replaceReadOnly,
                 const DWORD* attributes = nullptr);

// What the lock and the rollback make new (shell/made_in_folder.cpp, a file
// of its own so that the launchers, which link this library, are built from
// the same objects as before).

// Who an open file or folder is, whatever name it has now: its volume and
// its index on it.
struct FileIdentity {
    DWORD Volume = 0, High = 0, Low = 0;
    bool operator==(const FileIdentity&) const = default;
};
// 0 and who the open `entry` is, or the system's code.
DWORD IdentifyOpen(HANDLE entry, FileIdentity& identity);

// Makes the folder `bareName` new in the held `folder`, giving it
// `descriptor` (owner and list) at its creation, and opens it with `access`,
// shared for reading and writing but not deletion. A taken name (a file, a
// folder, a link) is refused with 80 (ERROR_FILE_EXISTS), never
// opened. 0, or the system's code.
DWORD MakeFolderInFolder(HANDLE folder, const wchar_t* bareName, PSECURITY_DESCRIPTOR descriptor,
                         DWORD access, UniqueFile& made);

// Makes the file `bareName` new in the held `folder`, giving it `descriptor`
// (owner and list) at its creation, and opens it with `access`, shared with
// nobody. A taken name is refused with 80 (ERROR_FILE_EXISTS), never
// opened. 0, or the system's code.
DWORD MakeFileInFolder(HANDLE folder, const wchar_t* bareName, PSECURITY_DESCRIPTOR descriptor, DWORD access,
                       UniqueFile& made);
