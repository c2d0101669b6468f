#include "installer/lock.h"

#include "installer/lock_acl.h"

namespace {

// What the lock asks of each entry it opens: to give it an owner and a list.
constexpr DWORD kLockAccess = READ_CONTROL | WRITE_DAC | WRITE_OWNER;

// How deep the walk goes below the folder; a tree deeper than that is
// refused, as its names would not fit either.
constexpr int kMaxDepth = 16;

// `prefix` + "\" + `name` (or `name` alone), the name below the walked folder.
bool JoinBelow(wchar_t (&path)[MAX_PATH], const wchar_t* prefix, const wchar_t* name) {
    const int prefixLength = lstrlenW(prefix);
    if (prefixLength + 1 + lstrlenW(name) >= MAX_PATH) return false;
    lstrcpyW(path, prefix);
    if (prefixLength) lstrcatW(path, L"\\");
    lstrcatW(path, name);
    return true;
}

// One folder of the walk, as its listing goes.
struct Walking {
    HANDLE Folder;
    const wchar_t* Prefix;
    int Depth;
    DWORD Access;
    VisitEntry Visit;
    void* Context;
    LockOutcome Outcome;
};

LockOutcome Walk(HANDLE folder, const wchar_t* prefix, int depth, DWORD access, VisitEntry visit,
                 void* context);

// One entry of the listing: visited, and walked if a folder.
LockOutcome WalkEntry(const Walking& walking, const wchar_t* name, DWORD attributes) {
    wchar_t path[MAX_PATH];
    if (!JoinBelow(path, walking.Prefix, name)) return LockFailed(name, ERROR_FILENAME_EXCED_RANGE);
    EntryCheck check;
    UniqueFile entry = OpenChecked(walking.Folder, name, walking.Access, attributes, check);
    // Gone since the listing: nothing there to lock.
    if (check.State == EntryState::Missing) return {};
    if (check.State == EntryState::Unknown) return LockFailed(path, check.ErrorCode);
    if (LockOutcome outcome = walking.Visit(walking.Context, entry.Get(), path, check); outcome.ErrorCode)
        return outcome;
    if (check.State != EntryState::Plain || !(check.Attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    if (walking.Depth >= kMaxDepth) return LockFailed(path, ERROR_FILENAME_EXCED_RANGE);
    return Walk(entry.Get(), path, walking.Depth + 1, walking.Access, walking.Visit, walking.Context);
}

bool EachEntry(void* context, const wchar_t* name, size_t length, DWORD attributes) {
    auto* walking = static_cast<Walking*>(context);
    wchar_t bare[MAX_PATH];
    if (length >= MAX_PATH) {
        walking->Outcome =
            LockFailed(*walking->Prefix ? walking->Prefix : L"arquivos", ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    CopyMemory(bare, name, length * sizeof(wchar_t));
    bare[length] = L'\0';
    walking->Outcome = WalkEntry(*walking, bare, attributes);
    return !walking->Outcome.ErrorCode;
}

LockOutcome Walk(HANDLE folder, const wchar_t* prefix, int depth, DWORD access, VisitEntry visit,
                 void* context) {
    Walking walking{folder, prefix, depth, access, visit, context, {}};
    if (DWORD code = ListFolder(folder, EachEntry, &walking))
        return LockFailed(*prefix ? prefix : L"arquivos", code);
    return walking.Outcome;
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

UniqueFile OpenChecked(HANDLE parent, const wchar_t* name, DWORD access, DWORD nameAttributes,
                       EntryCheck& check) {
    check = {};
    const bool listed =
        nameAttributes != INVALID_FILE_ATTRIBUTES && (nameAttributes & FILE_ATTRIBUTE_DIRECTORY);
    UniqueFile entry;
    if (DWORD code = OpenInFolder(parent, name, access | kLookAccess | (listed ? kListAccess : 0),
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, InFolder::Existing, entry)) {
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) check.State = EntryState::Missing;
        else check.ErrorCode = code;
        return {};
    }
    check = CheckOpenEntry(entry.Get(), nameAttributes);
    return entry;
}

UniqueFile OpenFolder(const wchar_t* folder, DWORD access, EntryCheck& check) {
    UniqueFile held;
    const DWORD code = HoldFolder(folder, held, check, access | kLookAccess);
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) check = {EntryState::Missing, 0, 0};
    else if (code) check = {EntryState::Unknown, 0, code};
    return held;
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
