#include "shell/held_files.h"

#include <winternl.h>

namespace {

// ntdll's calls as its documentation gives them; NtQueryDirectoryFile is not
// in the compiler's winternl.h.
using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                          PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtSetInformationFileCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                                  FILE_INFORMATION_CLASS);
using NtQueryDirectoryFileCall = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK,
                                                  PVOID, ULONG, FILE_INFORMATION_CLASS, BOOLEAN,
                                                  PUNICODE_STRING, BOOLEAN);
using RtlNtStatusToDosErrorCall = ULONG(NTAPI*)(NTSTATUS);

constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);  // STATUS_OBJECT_NAME_COLLISION
// What NtCreateFile's status tells of an open that made its entry (FILE_CREATED).
constexpr ULONG_PTR kFolderCreated = 2;
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006);  // STATUS_NO_MORE_FILES

// FILE_DISPOSITION_INFORMATION, which the compiler's headers keep for drivers.
struct DispositionInformation {
    BOOLEAN DeleteFile;
};

// The address of ntdll's `name`; ntdll is in every process, loaded first.
// Looked up at each call, which costs next to nothing beside the call.
template <typename Call>
Call Ntdll(const char* name) {
    return reinterpret_cast<Call>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

DWORD ErrorOf(NTSTATUS status) {
    if (status >= 0) return 0;
    // As CreateFile's CREATE_NEW says it, which the write's callers know.
    if (status == kNameCollision) return ERROR_FILE_EXISTS;
    const auto convert = Ntdll<RtlNtStatusToDosErrorCall>("RtlNtStatusToDosError");
    return Failure(convert ? convert(status) : 0);
}

// The counted name the ntdll calls take; `bareName` outlives it.
UNICODE_STRING Counted(const wchar_t* bareName) {
    const size_t bytes = static_cast<size_t>(lstrlenW(bareName)) * sizeof(wchar_t);
    UNICODE_STRING counted;
    counted.Length = static_cast<USHORT>(bytes);
    counted.MaximumLength = static_cast<USHORT>(bytes);
    counted.Buffer = const_cast<PWSTR>(bareName);
    return counted;
}

// A bare name is one entry of the folder: no folder part, nothing to climb.
bool IsBareName(const wchar_t* name) {
    if (!*name || lstrlenW(name) > MAX_PATH) return false;
    if (name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2]))) return false;
    for (const wchar_t* at = name; *at; ++at)
        if (*at == L'\\' || *at == L'/' || *at == L':') return false;
    return true;
}

DWORD SetInformation(HANDLE entry, void* information, ULONG size, FILE_INFORMATION_CLASS kind) {
    const auto set = Ntdll<NtSetInformationFileCall>("NtSetInformationFile");
    if (!set) return ERROR_PROC_NOT_FOUND;
    IO_STATUS_BLOCK status = {};
    return ErrorOf(set(entry, &status, information, size, kind));
}

// Who a file is, whichever name it has now.
struct Identity {
    DWORD Volume = 0, High = 0, Low = 0;
    bool operator==(const Identity&) const = default;
};

bool IdentityOf(HANDLE file, Identity& identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
}

constexpr DWORD kCarriedOver = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// FileRenameInformationEx and its flags, which the compiler's headers lack.
constexpr auto kFileRenameInformationEx = static_cast<FILE_INFORMATION_CLASS>(65);
constexpr ULONG kRenameReplaceIfExists = 0x1;
constexpr ULONG kRenamePosixSemantics = 0x2;

// How long a replace waits out another program that holds the file: a
// launcher reads its path file in well under a millisecond.
constexpr DWORD kHeldOpenWaitMs = 500;
constexpr DWORD kHeldOpenStepMs = 10;

}  // namespace

EntryCheck CheckOpenEntry(HANDLE entry, DWORD nameAttributes) {
    EntryCheck check;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(entry, &information)) {
        check.ErrorCode = LastError();
        return check;
    }
    // Wine shows a Unix link to a folder by name only; Windows shows both.
    DWORD attributes = information.dwFileAttributes;
    if (nameAttributes != INVALID_FILE_ATTRIBUTES)
        attributes |= nameAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    check.Attributes = information.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) check.State = EntryState::Link;
    else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && information.nNumberOfLinks > 1)
        check.State = EntryState::HardLinked;
    else check.State = EntryState::Plain;
    return check;
}

EntryCheck HeldFolder::Hold(const wchar_t* name, DWORD moreAccess) {
    const DWORD nameAttributes = GetFileAttributesW(name);
    // Traverse: a rename relative to it opens the target's folder through it.
    handle_.Reset(CreateFileW(name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | moreAccess,
                              kShareAllButDeletion, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle_.Valid()) {
        const DWORD code = LastError();
        return {MeansMissing(code) ? EntryState::Missing : EntryState::Unknown, 0, code};
    }
    EntryCheck check = CheckOpenEntry(handle_.Get(), nameAttributes);
    if (check.State == EntryState::Plain && !(check.Attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {EntryState::Unknown, check.Attributes, ERROR_DIRECTORY};
    return check;
}

EntryCheck HeldFolder::HoldMadeIfMissing(const wchar_t* name, bool& made) {
    made = false;
    // The drive's root ("c:\\"), which no user can replace, held while the
    // folder below it is made or opened.
    const wchar_t* bare = name;
    for (const wchar_t* at = name; *at; ++at)
        if (*at == L'\\') bare = at + 1;
    wchar_t root[8];
    // Built here (Failure): as a constant, mingw would keep it in .data, a block.
    if (bare - name >= static_cast<ptrdiff_t>(sizeof root / sizeof root[0]))
        return {EntryState::Unknown, 0, Failure(ERROR_INVALID_NAME)};
    lstrcpynW(root, name, static_cast<int>(bare - name) + 1);
    UniqueFile above(CreateFileW(root, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_SUBDIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!above.Valid()) return {EntryState::Unknown, 0, LastError()};
    if (DWORD code =
            // Its owner and list read too: a file made in the locked folder gets the lock's.
        OpenInFolder(above.Get(), bare,
                     FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL,
                     kShareAllButDeletion, InFolder::FolderMadeIfMissing, handle_, &made))
        return {MeansMissing(code) ? EntryState::Missing : EntryState::Unknown, 0, code};
    return CheckOpenEntry(handle_.Get(), ListedAttributes(above.Get(), bare));
}

OpenedEntry HeldFolder::Open(const wchar_t* bareName, DWORD access, DWORD share,
                             const DWORD* nameAttributes) const {
    OpenedEntry entry;
    if (DWORD code = OpenInFolder(handle_.Get(), bareName, access | FILE_READ_ATTRIBUTES, share,
                                  InFolder::Existing, entry.Handle)) {
        entry.Check = {MeansMissing(code) ? EntryState::Missing : EntryState::Unknown, 0, code};
        return entry;
    }
    entry.Check = CheckOpenEntry(
        entry.Handle.Get(), nameAttributes ? *nameAttributes : ListedAttributes(handle_.Get(), bareName));
    return entry;
}

DWORD OpenInFolder(HANDLE folder, const wchar_t* bareName, DWORD access, DWORD share, InFolder disposition,
                   UniqueFile& opened, bool* made, PSECURITY_DESCRIPTOR descriptor) {
    const auto create = Ntdll<NtCreateFileCall>("NtCreateFile");
    if (!create) return ERROR_PROC_NOT_FOUND;
    if (!IsBareName(bareName)) return ERROR_INVALID_NAME;
    UNICODE_STRING name = Counted(bareName);
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &name, OBJ_CASE_INSENSITIVE, folder, descriptor);
    // Synchronous, as CreateFile opens without FILE_FLAG_OVERLAPPED; for
    // backup, as its FILE_FLAG_BACKUP_SEMANTICS, so that folders open too.
    ULONG options = FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT;
    ULONG how = FILE_OPEN;
    if (disposition == InFolder::New) {
        options |= FILE_NON_DIRECTORY_FILE;
        how = FILE_CREATE;
    } else if (disposition == InFolder::FolderMadeIfMissing) {
        options |= FILE_DIRECTORY_FILE;
        how = FILE_OPEN_IF;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    IO_STATUS_BLOCK status = {};
    const DWORD code = ErrorOf(create(&handle, access | SYNCHRONIZE, &object, &status, nullptr,
                                      FILE_ATTRIBUTE_NORMAL, share, how, options, nullptr, 0));
    // What a failed call leaves in the handle is nobody's.
    if (!code) opened.Reset(handle);
    if (made) *made = !code && status.Information == kFolderCreated;
    return code;
}

DWORD ListFolder(HANDLE folder, EachName each, void* context) {
    const auto query = Ntdll<NtQueryDirectoryFileCall>("NtQueryDirectoryFile");
    if (!query) return ERROR_PROC_NOT_FOUND;
    // Room for many entries of the longest name at a time.
    alignas(LONGLONG) BYTE buffer[8192];
    for (BOOLEAN restart = TRUE;; restart = FALSE) {
        IO_STATUS_BLOCK status = {};
        const NTSTATUS listed = query(folder, nullptr, nullptr, nullptr, &status, buffer, sizeof buffer,
                                      FileDirectoryInformation, FALSE, nullptr, restart);
        if (listed == kNoMoreFiles) return 0;
        if (DWORD code = ErrorOf(listed)) return code;
        for (ULONG offset = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(buffer + offset);
            const size_t length = entry->FileNameLength / sizeof(wchar_t);
            const bool dots =
                entry->FileName[0] == L'.' && (length == 1 || (length == 2 && entry->FileName[1] == L'.'));
            if (!dots && !each(context, entry->FileName, length, entry->FileAttributes)) return 0;
            if (!entry->NextEntryOffset) break;
            offset += entry->NextEntryOffset;
        }
    }
}

namespace {

struct ListedName {
    const wchar_t* Bare;
    DWORD Attributes;
};

// The listing's name is counted, not terminated; compared whatever the
// user's locale, as the file system compares names.
bool FindListed(void* context, const wchar_t* name, size_t length, DWORD attributes) {
    auto& wanted = *static_cast<ListedName*>(context);
    if (static_cast<size_t>(lstrlenW(wanted.Bare)) != length ||
        CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, name, static_cast<int>(length), wanted.Bare,
                       static_cast<int>(length)) != CSTR_EQUAL)
        return true;
    wanted.Attributes = attributes;
    return false;
}

}  // namespace

DWORD ListedAttributes(HANDLE folder, const wchar_t* bareName) {
    ListedName wanted = {bareName, INVALID_FILE_ATTRIBUTES};
    if (ListFolder(folder, FindListed, &wanted)) return INVALID_FILE_ATTRIBUTES;
    return wanted.Attributes;
}

DWORD SetAttributesOf(HANDLE entry, DWORD attributes) {
    // Times of 0 are left as they are.
    FILE_BASIC_INFORMATION basic = {};
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetInformation(entry, &basic, sizeof basic, FileBasicInformation);
}

DWORD DeleteOpen(HANDLE entry) {
    DispositionInformation disposition = {TRUE};
    return SetInformation(entry, &disposition, sizeof disposition, FileDispositionInformation);
}

DWORD RenameInFolder(HANDLE entry, HANDLE folder, const wchar_t* bareName, bool replace) {
    if (!IsBareName(bareName)) return ERROR_INVALID_NAME;
    // The structure ends in the name, which the caller sizes.
    const size_t nameBytes = static_cast<size_t>(lstrlenW(bareName)) * sizeof(wchar_t);
    alignas(FILE_RENAME_INFORMATION)
        BYTE room[sizeof(FILE_RENAME_INFORMATION) + (MAX_PATH + 1) * sizeof(wchar_t)];
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(room);
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(nameBytes);
    CopyMemory(rename->FileName, bareName, nameBytes);
    const auto size = static_cast<ULONG>(offsetof(FILE_RENAME_INFORMATION, FileName) + nameBytes);
    if (replace) {
        // The Ex form's flags share the place of ReplaceIfExists. POSIX
        // semantics replace a file that a reader holds open sharing its
        // deletion, which the plain form refuses on Windows.
        *reinterpret_cast<ULONG*>(room) = kRenameReplaceIfExists | kRenamePosixSemantics;
        const DWORD code = SetInformation(entry, rename, size, kFileRenameInformationEx);
        // Before Windows 10, or on a file system without them: the plain form.
        if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION)
            return code;
    }
    *reinterpret_cast<ULONG*>(room) = 0;
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    return SetInformation(entry, rename, size, FileRenameInformation);
}

namespace {

DWORD TryPutInPlace(HANDLE folder, HANDLE file, const wchar_t* bareName, bool replaceReadOnly,
                    const DWORD* attributes) {
    // Nobody else gave the new file a name of theirs meanwhile.
    if (EntryCheck own = CheckOpenEntry(file, INVALID_FILE_ATTRIBUTES); own.State != EntryState::Plain)
        return own.State == EntryState::Unknown ? own.ErrorCode : ERROR_CANT_ACCESS_FILE;
    // What has the name now, held without sharing its deletion while it is
    // looked at. The delete access finds another program that holds it open
    // (32), as a replace would.
    UniqueFile target;
    DWORD code = OpenInFolder(folder, bareName, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, InFolder::Existing, target);
    if (code && code != ERROR_FILE_NOT_FOUND) return code;
    EntryCheck replaced;
    replaced.State = EntryState::Missing;
    if (target.Valid()) {
        replaced = CheckOpenEntry(target.Get(), INVALID_FILE_ATTRIBUTES);
        if (replaced.State == EntryState::Unknown) return replaced.ErrorCode;
        // No move onto a folder: the system refuses it (5).
        if (replaced.Attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
    }
    const DWORD readOnly = replaced.Attributes & FILE_ATTRIBUTE_READONLY;
    // A read-only file is one that is not to be written: refused as opening
    // it for writing always was, whatever the rename would do for this user.
    if (readOnly && !replaceReadOnly) return ERROR_ACCESS_DENIED;
    // Read-only through a link or a second name is the attribute of a file
    // elsewhere, which is not this write's to change.
    if (readOnly && replaced.State != EntryState::Plain) return ERROR_ACCESS_DENIED;
    DWORD wanted = attributes ? *attributes : replaced.Attributes & kCarriedOver;
    if (wanted && !attributes) wanted |= FILE_ATTRIBUTE_ARCHIVE;  // as a new file has it
    // Hidden or system before the name shows, read-only once it is in place.
    if (wanted || attributes)
        if ((code = SetAttributesOf(file, wanted & ~FILE_ATTRIBUTE_READONLY))) return code;
    Identity before;
    if (readOnly) {
        // Windows renames over no read-only file.
        if (!IdentityOf(target.Get(), before)) return LastError();
        if ((code = SetAttributesOf(target.Get(), replaced.Attributes & ~FILE_ATTRIBUTE_READONLY)))
            return code;
    }
    // Windows renames over no open file either (but with POSIX semantics).
    const bool replacing = target.Valid();
    target.Reset();
    code = RenameInFolder(file, folder, bareName, true);
    // This process could delete the file a moment ago: what refuses the
    // replace now is another program's handle on it.
    if (code == ERROR_ACCESS_DENIED && replacing) code = ERROR_SHARING_VIOLATION;
    if (code) {
        // Read-only again, if the name holds the same file still.
        UniqueFile again;
        Identity now;
        if (readOnly &&
            !OpenInFolder(folder, bareName, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, InFolder::Existing,
                          again) &&
            IdentityOf(again.Get(), now) && now == before &&
            CheckOpenEntry(again.Get(), INVALID_FILE_ATTRIBUTES).State == EntryState::Plain)
            (void)SetAttributesOf(again.Get(), replaced.Attributes);  // otherwise it is only writable
        return code;
    }
    // In place: this handle is the file that has the name.
    if (wanted & FILE_ATTRIBUTE_READONLY) return SetAttributesOf(file, wanted);
    return 0;
}

}  // namespace

DWORD PutInPlace(HANDLE folder, HANDLE file, const wchar_t* bareName, bool replaceReadOnly,
                 const DWORD* attributes) {
    for (DWORD waited = 0;; waited += kHeldOpenStepMs) {
        const DWORD code = TryPutInPlace(folder, file, bareName, replaceReadOnly, attributes);
        if (code != ERROR_SHARING_VIOLATION || waited >= kHeldOpenWaitMs) return code;
        Sleep(kHeldOpenStepMs);
    }
}
