#include "installer/lock.h"

#include <winternl.h>

#include "installer/lock_acl.h"

namespace {

// What the lock asks of each entry it opens: to give it an owner and a list.
constexpr DWORD kLockAccess = READ_CONTROL | WRITE_DAC | WRITE_OWNER;

// How deep the walk goes below the folder; a tree deeper than that is
// refused, as its names would not fit either.
constexpr int kMaxDepth = 16;

// The calls of ntdll that take a name relative to a held folder, found by
// name: the import library of mingw has not all of them, and every Windows
// has them.
using NtCreateFileFunction = decltype(&NtCreateFile);
using NtQueryDirectoryFileFunction = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID,
                                                      PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS,
                                                      BOOLEAN, PUNICODE_STRING, BOOLEAN);
using RtlNtStatusToDosErrorFunction = decltype(&RtlNtStatusToDosError);

using NtSetInformationFileFunction = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                                      FILE_INFORMATION_CLASS);

struct NtCalls {
    NtCreateFileFunction CreateFile = nullptr;
    NtQueryDirectoryFileFunction QueryDirectory = nullptr;
    NtSetInformationFileFunction SetInformation = nullptr;
    RtlNtStatusToDosErrorFunction ErrorOf = nullptr;
};

// `name` of ntdll, as a `Function`; through the type of no arguments, which
// any function type converts to and from.
template <typename Function>
void Find(HMODULE ntdll, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name)));
}

const NtCalls* Nt() {
    static NtCalls calls;
    static bool found = false;
    if (!found) {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (!ntdll) return nullptr;
        Find(ntdll, "NtCreateFile", calls.CreateFile);
        Find(ntdll, "NtQueryDirectoryFile", calls.QueryDirectory);
        Find(ntdll, "NtSetInformationFile", calls.SetInformation);
        Find(ntdll, "RtlNtStatusToDosError", calls.ErrorOf);
        found = calls.CreateFile && calls.QueryDirectory && calls.SetInformation && calls.ErrorOf;
        if (!found) return nullptr;
    }
    return &calls;
}

constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);

// `name` relative to `parent`, for the calls of ntdll.
struct RelativeName {
    RelativeName(HANDLE parent, const wchar_t* name) {
        text.Buffer = const_cast<PWSTR>(name);
        text.Length = static_cast<USHORT>(lstrlenW(name) * sizeof(wchar_t));
        text.MaximumLength = text.Length;
        attributes = {sizeof attributes, parent, &text, OBJ_CASE_INSENSITIVE, nullptr, nullptr};
    }
    UNICODE_STRING text;
    OBJECT_ATTRIBUTES attributes;
};

// `prefix` + "\" + `name` (or `name` alone), the name below the walked folder.
bool JoinBelow(wchar_t (&path)[MAX_PATH], const wchar_t* prefix, const wchar_t* name) {
    const int prefixLength = lstrlenW(prefix);
    if (prefixLength + 1 + lstrlenW(name) >= MAX_PATH) return false;
    lstrcpyW(path, prefix);
    if (prefixLength) lstrcatW(path, L"\\");
    lstrcatW(path, name);
    return true;
}

LockOutcome Walk(HANDLE folder, const wchar_t* prefix, int depth, DWORD access, VisitEntry visit,
                 void* context);

// One entry of the listing of `folder`: visited, and walked if a folder.
LockOutcome WalkEntry(HANDLE folder, const wchar_t* prefix, const wchar_t* name, DWORD attributes, int depth,
                      DWORD access, VisitEntry visit, void* context) {
    wchar_t path[MAX_PATH];
    if (!JoinBelow(path, prefix, name)) return LockFailed(name, ERROR_FILENAME_EXCED_RANGE);
    EntryCheck check;
    UniqueFile entry = OpenInFolder(folder, name, access, check, attributes);
    // Gone since the listing: nothing there to lock.
    if (check.State == EntryState::Missing) return {};
    if (!entry.Valid() && check.State == EntryState::Unknown) return LockFailed(path, check.ErrorCode);
    if (LockOutcome outcome = visit(context, entry.Get(), path, check); outcome.ErrorCode) return outcome;
    if (check.State != EntryState::Plain || !(check.Attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    if (depth >= kMaxDepth) return LockFailed(path, ERROR_FILENAME_EXCED_RANGE);
    return Walk(entry.Get(), path, depth + 1, access, visit, context);
}

LockOutcome Walk(HANDLE folder, const wchar_t* prefix, int depth, DWORD access, VisitEntry visit,
                 void* context) {
    const NtCalls* nt = Nt();
    if (!nt) return LockFailed(*prefix ? prefix : L"arquivos", ERROR_PROC_NOT_FOUND);
    // Whole names of 255 characters fit, several at a time.
    alignas(8) BYTE listing[2048];
    for (BOOLEAN restart = TRUE;; restart = FALSE) {
        IO_STATUS_BLOCK io = {};
        NTSTATUS status = nt->QueryDirectory(folder, nullptr, nullptr, nullptr, &io, listing, sizeof listing,
                                             FileDirectoryInformation, FALSE, nullptr, restart);
        if (status == kNoMoreFiles) return {};
        if (status < 0) return LockFailed(*prefix ? prefix : L"arquivos", nt->ErrorOf(status));
        for (const BYTE* at = listing;;) {
            const auto* found = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(at);
            wchar_t name[MAX_PATH];
            const ULONG length = found->FileNameLength / sizeof(wchar_t);
            if (length >= MAX_PATH)
                return LockFailed(*prefix ? prefix : L"arquivos", ERROR_FILENAME_EXCED_RANGE);
            CopyMemory(name, found->FileName, found->FileNameLength);
            name[length] = L'\0';
            if (lstrcmpW(name, L".") && lstrcmpW(name, L".."))
                if (LockOutcome outcome =
                        WalkEntry(folder, prefix, name, found->FileAttributes, depth, access, visit, context);
                    outcome.ErrorCode)
                    return outcome;
            if (!found->NextEntryOffset) break;
            at += found->NextEntryOffset;
        }
    }
}

// The security descriptor that gives `list` and the administrators as owner;
// `control` says whether the list is protected from what is above or
// inherited from it.
struct Descriptor {
    Descriptor(PSID owner, PACL list, SECURITY_DESCRIPTOR_CONTROL control) {
        ok = InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorOwner(&descriptor, owner, FALSE) &&
             SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) &&
             SetSecurityDescriptorControl(&descriptor, control, control);
    }
    SECURITY_DESCRIPTOR descriptor;
    BOOL ok;
};

// Through the handle only: unlike SetSecurityInfo, which rewrites what every
// entry below inherits, found by name, this call sets the one object.
DWORD SetThrough(HANDLE entry, Descriptor& descriptor) {
    return SetKernelObjectSecurity(entry, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                   &descriptor.descriptor)
               ? 0
               : (GetLastError() ? GetLastError() : ERROR_GEN_FAILURE);
}

LockOutcome CheckOnly(void*, HANDLE, const wchar_t* name, const EntryCheck& check) {
    return LockRefused(name, check);
}

// What the entries below get: the administrators as owner, and only what
// they inherit.
struct Inherited {
    Descriptor* File;
    Descriptor* Folder;
};

LockOutcome LockEntry(void* context, HANDLE entry, const wchar_t* name, const EntryCheck& check) {
    // Looked at again, through the handle that is set: it may have changed
    // since the look at the whole tree.
    if (LockOutcome refused = LockRefused(name, check); refused.ErrorCode) return refused;
    const auto* inherited = static_cast<const Inherited*>(context);
    Descriptor* descriptor =
        check.Attributes & FILE_ATTRIBUTE_DIRECTORY ? inherited->Folder : inherited->File;
    if (DWORD code = SetThrough(entry, *descriptor)) return LockFailed(name, code);
    return {};
}

}  // namespace

LockOutcome LockFailed(const wchar_t* what, DWORD code) {
    LockOutcome outcome;
    outcome.ErrorCode = code ? code : ERROR_GEN_FAILURE;
    lstrcpynW(outcome.What, what, MAX_PATH);
    return outcome;
}

LockOutcome LockRefused(const wchar_t* what, const EntryCheck& check) {
    if (check.State == EntryState::Plain || check.State == EntryState::Missing) return {};
    LockOutcome outcome =
        LockFailed(what, check.State == EntryState::Unknown ? check.ErrorCode : ERROR_CANT_ACCESS_FILE);
    outcome.Found = check.State;
    return outcome;
}

UniqueFile OpenInFolder(HANDLE parent, const wchar_t* name, DWORD access, EntryCheck& check,
                        DWORD nameAttributes) {
    check = {};
    const NtCalls* nt = Nt();
    if (!nt) {
        check.ErrorCode = ERROR_PROC_NOT_FOUND;
        return {};
    }
    RelativeName relative(parent, name);
    HANDLE opened = INVALID_HANDLE_VALUE;
    IO_STATUS_BLOCK io = {};
    NTSTATUS status = nt->CreateFile(
        &opened, access | kWalkAccess, &relative.attributes, &io, nullptr, 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
        FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) {
        const DWORD code = nt->ErrorOf(status);
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) check.State = EntryState::Missing;
        else check.ErrorCode = code ? code : ERROR_GEN_FAILURE;
        return {};
    }
    UniqueFile entry(opened);
    check = CheckOpenEntry(entry.Get(), nameAttributes);
    return entry;
}

UniqueFile OpenFolder(const wchar_t* folder, DWORD access, EntryCheck& check) {
    const DWORD nameAttributes = GetFileAttributesW(folder);
    UniqueFile entry(CreateFileW(folder, access | kWalkAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                 nullptr));
    if (!entry.Valid()) {
        check = {};
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) check.State = EntryState::Missing;
        else check.ErrorCode = code ? code : ERROR_GEN_FAILURE;
        return entry;
    }
    check = CheckOpenEntry(entry.Get(), nameAttributes);
    if (check.State == EntryState::Plain && !(check.Attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        check.State = EntryState::Unknown;
        check.ErrorCode = ERROR_DIRECTORY;
    }
    return entry;
}

DWORD AttributesByName(HANDLE parent, const wchar_t* name) {
    const NtCalls* nt = Nt();
    if (!nt) return INVALID_FILE_ATTRIBUTES;
    alignas(8) BYTE listing[sizeof(FILE_DIRECTORY_INFORMATION) + MAX_PATH * sizeof(wchar_t)];
    RelativeName only(nullptr, name);
    IO_STATUS_BLOCK io = {};
    if (nt->QueryDirectory(parent, nullptr, nullptr, nullptr, &io, listing, sizeof listing,
                           FileDirectoryInformation, TRUE, &only.text, TRUE) < 0)
        return INVALID_FILE_ATTRIBUTES;
    return reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(listing)->FileAttributes;
}

DWORD RemoveEmptyFolder(HANDLE folder) {
    const NtCalls* nt = Nt();
    if (!nt) return ERROR_PROC_NOT_FOUND;
    // FILE_DISPOSITION_INFORMATION: one BOOLEAN, delete on the last close.
    BOOLEAN remove = TRUE;
    IO_STATUS_BLOCK io = {};
    const NTSTATUS status =
        nt->SetInformation(folder, &io, &remove, sizeof remove, static_cast<FILE_INFORMATION_CLASS>(13));
    return status < 0 ? nt->ErrorOf(status) : 0;
}

LockOutcome WalkTree(HANDLE folder, DWORD access, VisitEntry visit, void* context) {
    return Walk(folder, L"", 0, access, visit, context);
}

LockOutcome LockFolder(const wchar_t* folder) {
    WellKnownSid administrators(WinBuiltinAdministratorsSid);
    if (!administrators.ok) return LockFailed(L"SID", GetLastError());
    PACL list = nullptr;
    if (DWORD code = MakeLockAcl(&list)) return LockFailed(L"lista de acesso", code);
    UniqueLocal listOwner(list);
    alignas(DWORD) BYTE fileList[kInheritedAclSize], folderList[kInheritedAclSize];
    if (DWORD code = MakeInheritedAcl(list, false, reinterpret_cast<PACL>(fileList), sizeof fileList))
        return LockFailed(L"lista de acesso", code);
    if (DWORD code = MakeInheritedAcl(list, true, reinterpret_cast<PACL>(folderList), sizeof folderList))
        return LockFailed(L"lista de acesso", code);
    // The folder's list shuts out what C:\ would pass down; the entries'
    // lists are what it passes down, as Windows would mark them.
    Descriptor top(administrators.Get(), list, SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED);
    Descriptor file(administrators.Get(), reinterpret_cast<PACL>(fileList), SE_DACL_AUTO_INHERITED);
    Descriptor below(administrators.Get(), reinterpret_cast<PACL>(folderList), SE_DACL_AUTO_INHERITED);
    if (!top.ok || !file.ok || !below.ok) return LockFailed(L"lista de acesso", GetLastError());
    // A user who took the administrators' rights off his own file cannot
    // keep it out of the lock.
    EnablePrivileges();

    EntryCheck check;
    UniqueFile root = OpenFolder(folder, kLockAccess, check);
    if (LockOutcome refused = LockRefused(L"pasta", check); refused.ErrorCode) return refused;
    if (!root.Valid()) return LockFailed(L"pasta", check.ErrorCode ? check.ErrorCode : ERROR_PATH_NOT_FOUND);
    // All of it first, so that a refusal leaves everything as it was.
    if (LockOutcome outcome = WalkTree(root.Get(), 0, CheckOnly, nullptr); outcome.ErrorCode) return outcome;

    // The owner too: whoever created the folder (a user's first run) could
    // otherwise give himself the rights back. The folder first: from then on
    // no user can add an entry to it.
    if (DWORD code = SetThrough(root.Get(), top)) return LockFailed(L"pasta", code);
    // Then every entry below, each through its own handle: a user's own file
    // or folder, at any depth, would otherwise stay his.
    Inherited inherited{&file, &below};
    return WalkTree(root.Get(), kLockAccess, LockEntry, &inherited);
}
