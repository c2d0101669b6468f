#include "installer/lock.h"

#include <initializer_list>

#include "installer/lock_acl.h"

namespace {

// What the lock asks of each entry it opens: to give it an owner and a list.
constexpr DWORD kLockAccess = READ_CONTROL | WRITE_DAC | WRITE_OWNER;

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
    const HeldFolder* Folder;
    const wchar_t* Prefix;
    int Depth;
    DWORD Access;
    VisitEntry Visit;
    void* Context;
    LockOutcome Outcome;
};

LockOutcome Walk(const HeldFolder& folder, const wchar_t* prefix, int depth, DWORD access, VisitEntry visit,
                 void* context);

// The listing's own failure: the folder's files, or a folder below it.
LockOutcome ListingFailed(const wchar_t* prefix, DWORD code) {
    return *prefix ? EntryFailed(prefix, code) : LockFailed(LockPart::Listing, code);
}

// One entry of the listing: visited, and walked if a folder.
LockOutcome WalkEntry(const Walking& walking, const wchar_t* name, DWORD attributes) {
    wchar_t path[MAX_PATH];
    if (!JoinBelow(path, walking.Prefix, name)) return EntryFailed(name, ERROR_FILENAME_EXCED_RANGE);
    OpenedEntry entry = OpenChecked(*walking.Folder, name, walking.Access, attributes);
    const EntryCheck& check = entry.Check;
    // Gone since the listing: nothing there to lock.
    if (check.State == EntryState::Missing) return {};
    if (check.State == EntryState::Unknown) return EntryFailed(path, check.ErrorCode);
    if (LockOutcome outcome = walking.Visit(walking.Context, entry.Handle.Get(), path, check);
        outcome.ErrorCode)
        return outcome;
    if (check.State != EntryState::Plain || !(check.Attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    if (walking.Depth >= kLockDepth) return EntryFailed(path, ERROR_FILENAME_EXCED_RANGE);
    const HeldFolder below(static_cast<UniqueFile&&>(entry.Handle));
    return Walk(below, path, walking.Depth + 1, walking.Access, walking.Visit, walking.Context);
}

bool EachEntry(void* context, const wchar_t* name, size_t length, DWORD attributes) {
    auto* walking = static_cast<Walking*>(context);
    wchar_t bare[MAX_PATH];
    if (length >= MAX_PATH) {
        walking->Outcome = ListingFailed(walking->Prefix, ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    CopyMemory(bare, name, length * sizeof(wchar_t));
    bare[length] = L'\0';
    walking->Outcome = WalkEntry(*walking, bare, attributes);
    return !walking->Outcome.ErrorCode;
}

LockOutcome Walk(const HeldFolder& folder, const wchar_t* prefix, int depth, DWORD access, VisitEntry visit,
                 void* context) {
    Walking walking{&folder, prefix, depth, access, visit, context, {}};
    if (DWORD code = ListFolder(folder.Get(), EachEntry, &walking)) return ListingFailed(prefix, code);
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
               : LastError();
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
    if (DWORD code = SetThrough(entry, *descriptor)) return EntryFailed(name, code);
    return {};
}

}  // namespace

LockOutcome LockFailed(LockPart part, DWORD code) {
    LockOutcome outcome;
    outcome.ErrorCode = Failure(code);
    outcome.Part = part;
    return outcome;
}

LockOutcome EntryFailed(const wchar_t* entry, DWORD code) {
    LockOutcome outcome = LockFailed(LockPart::Entry, code);
    lstrcpynW(outcome.Entry, entry, MAX_PATH);
    return outcome;
}

LockOutcome LockRefused(const wchar_t* entry, const EntryCheck& check) {
    if (check.State == EntryState::Plain || check.State == EntryState::Missing) return {};
    const DWORD code = check.State == EntryState::Unknown ? check.ErrorCode : ERROR_CANT_ACCESS_FILE;
    LockOutcome outcome = entry ? EntryFailed(entry, code) : LockFailed(LockPart::Folder, code);
    outcome.Found = check.State;
    return outcome;
}

OpenedEntry OpenChecked(const HeldFolder& parent, const wchar_t* name, DWORD access, DWORD nameAttributes) {
    const bool listed =
        nameAttributes != INVALID_FILE_ATTRIBUTES && (nameAttributes & FILE_ATTRIBUTE_DIRECTORY);
    return parent.Open(name, access | kLookAccess | (listed ? kListAccess : 0), kShareAllButDeletion,
                       &nameAttributes);
}

LockOutcome WalkTree(const HeldFolder& folder, DWORD access, VisitEntry visit, void* context) {
    return Walk(folder, L"", 0, access, visit, context);
}

void EnablePrivileges() {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Put())) return;
    for (const wchar_t* name : {L"SeTakeOwnershipPrivilege", L"SeRestorePrivilege", L"SeBackupPrivilege"}) {
        TOKEN_PRIVILEGES privileges = {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // One at a time: one the token lacks does not keep the others off.
        if (LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
            (void)AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
    }
}

LockOutcome LockFolder(const wchar_t* folder) {
    WellKnownSid administrators(WinBuiltinAdministratorsSid);
    if (!administrators.ok) return LockFailed(LockPart::Sid, GetLastError());
    UniqueLocal listOwner;
    if (DWORD code = MakeLockAcl(reinterpret_cast<PACL*>(listOwner.Put())))
        return LockFailed(LockPart::AccessList, code);
    const auto list = static_cast<PACL>(listOwner.Get());
    alignas(DWORD) BYTE fileList[kInheritedAclSize], folderList[kInheritedAclSize];
    if (DWORD code = MakeInheritedAcl(list, false, reinterpret_cast<PACL>(fileList), sizeof fileList))
        return LockFailed(LockPart::AccessList, code);
    if (DWORD code = MakeInheritedAcl(list, true, reinterpret_cast<PACL>(folderList), sizeof folderList))
        return LockFailed(LockPart::AccessList, code);
    // The folder's list shuts out what C:\ would pass down; the entries'
    // lists are what it passes down, as Windows would mark them.
    Descriptor top(administrators.Get(), list, SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED);
    Descriptor file(administrators.Get(), reinterpret_cast<PACL>(fileList), SE_DACL_AUTO_INHERITED);
    Descriptor below(administrators.Get(), reinterpret_cast<PACL>(folderList), SE_DACL_AUTO_INHERITED);
    if (!top.ok || !file.ok || !below.ok) return LockFailed(LockPart::AccessList, GetLastError());
    // A user who took the administrators' rights off his own file cannot
    // keep it out of the lock.
    EnablePrivileges();

    HeldFolder root;
    const EntryCheck check = root.Hold(folder, kLockAccess | kLookAccess);
    if (LockOutcome refused = LockRefused(nullptr, check); refused.ErrorCode) return refused;
    if (check.State == EntryState::Missing) return LockFailed(LockPart::Folder, ERROR_PATH_NOT_FOUND);
    // All of it first, so that a refusal leaves everything as it was.
    if (LockOutcome outcome = WalkTree(root, 0, CheckOnly, nullptr); outcome.ErrorCode) return outcome;

    // The owner too: whoever created the folder (a user's first run) could
    // otherwise give himself the rights back. The folder first: from then on
    // no user can add an entry to it.
    if (DWORD code = SetThrough(root.Get(), top)) return LockFailed(LockPart::Folder, code);
    // Then every entry below, each through its own handle: a user's own file
    // or folder, at any depth, would otherwise stay his.
    Inherited inherited{&file, &below};
    return WalkTree(root, kLockAccess, LockEntry, &inherited);
}
