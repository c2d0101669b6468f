#include "installer/lock.h"

#include "installer/lock_acl.h"
#include "shell/handles.h"

namespace {

// What the lock asks of each entry it opens: to look at it and to give it
// an owner and a list.
constexpr DWORD kLockAccess = FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC | WRITE_OWNER;

// How deep the check goes below the folder; a tree deeper than that is
// refused, as its names would not fit either.
constexpr int kMaxDepth = 16;

LockOutcome Failed(const wchar_t* what, DWORD code) {
    LockOutcome outcome;
    outcome.ErrorCode = code ? code : ERROR_GEN_FAILURE;
    lstrcpynW(outcome.What, what, MAX_PATH);
    return outcome;
}

// An entry that the lock must not reach through, or that could not be
// looked at; a plain one gives an empty outcome.
LockOutcome Refused(const wchar_t* what, const EntryCheck& check) {
    if (check.State == EntryState::Plain || check.State == EntryState::Missing) return {};
    LockOutcome outcome =
        Failed(what, check.State == EntryState::Unknown ? check.ErrorCode : ERROR_CANT_ACCESS_FILE);
    outcome.Found = check.State;
    return outcome;
}

// `folder` + "\" + `name`; false when it does not fit.
bool Join(wchar_t (&path)[MAX_PATH], const wchar_t* folder, const wchar_t* name) {
    if (lstrlenW(folder) + 1 + lstrlenW(name) >= MAX_PATH) return false;
    lstrcpyW(path, folder);
    lstrcatW(path, L"\\");
    lstrcatW(path, name);
    return true;
}

// The part of `path` below the locked folder, for the outcome.
const wchar_t* Below(const wchar_t* path, const wchar_t* top) { return path + lstrlenW(top) + 1; }

// Calls `visit(path, found)` for each entry of `folder`; stops at the first
// outcome that is not empty.
template <typename Visit>
LockOutcome ForEachEntry(const wchar_t* folder, const wchar_t* top, Visit visit) {
    wchar_t pattern[MAX_PATH];
    if (!Join(pattern, folder, L"*"))
        return Failed(folder == top ? L"arquivos" : Below(folder, top), ERROR_FILENAME_EXCED_RANGE);
    WIN32_FIND_DATAW found;
    UniqueFind search(FindFirstFileW(pattern, &found));
    if (!search.Valid()) return Failed(folder == top ? L"arquivos" : Below(folder, top), GetLastError());
    do {
        if (!lstrcmpW(found.cFileName, L".") || !lstrcmpW(found.cFileName, L"..")) continue;
        wchar_t path[MAX_PATH];
        if (!Join(path, folder, found.cFileName)) return Failed(found.cFileName, ERROR_FILENAME_EXCED_RANGE);
        LockOutcome outcome = visit(path, found);
        if (outcome.ErrorCode) return outcome;
    } while (FindNextFileW(search.Get(), &found));
    if (GetLastError() != ERROR_NO_MORE_FILES) return Failed(L"arquivos", GetLastError());
    return {};
}

// Every entry of the tree below `folder` is plain: the list that the lock
// gives the folder spreads into that tree, and must not spread through a
// link. Nothing is changed.
LockOutcome CheckTree(const wchar_t* folder, const wchar_t* top, int depth) {
    return ForEachEntry(folder, top, [&](const wchar_t* path, const WIN32_FIND_DATAW& found) -> LockOutcome {
        UniqueFile entry(OpenEntry(path, FILE_READ_ATTRIBUTES));
        if (!entry.Valid()) return Failed(Below(path, top), GetLastError());
        const EntryCheck check = CheckOpenEntry(entry.Get(), found.dwFileAttributes);
        if (LockOutcome refused = Refused(Below(path, top), check); refused.ErrorCode) return refused;
        if (!(check.Attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
        if (depth >= kMaxDepth) return Failed(Below(path, top), ERROR_FILENAME_EXCED_RANGE);
        return CheckTree(path, top, depth + 1);
    });
}

}  // namespace

LockOutcome LockFolder(const wchar_t* folder) {
    WellKnownSid administrators(WinBuiltinAdministratorsSid);
    if (!administrators.ok) return Failed(L"SID", GetLastError());
    PACL list = nullptr;
    if (DWORD code = MakeLockAcl(&list)) return Failed(L"lista de acesso", code);
    UniqueLocal listOwner(list);
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return Failed(L"lista vazia", GetLastError());
    // A user who took the administrators' rights off his own file cannot
    // keep it out of the lock.
    EnablePrivileges();

    UniqueFile root(OpenEntry(folder, kLockAccess));
    if (!root.Valid()) return Failed(L"pasta", GetLastError());
    if (LockOutcome refused = Refused(L"pasta", CheckOpenEntry(root.Get(), GetFileAttributesW(folder)));
        refused.ErrorCode)
        return refused;
    // All of it first, so that a refusal leaves everything as it was.
    if (LockOutcome outcome = CheckTree(folder, folder, 0); outcome.ErrorCode) return outcome;

    // The owner too: whoever created the folder (a user's first run) could
    // otherwise give himself the rights back.
    if (DWORD code = SetSecurityInfo(
            root.Get(), SE_FILE_OBJECT,
            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
            administrators.Get(), nullptr, list, nullptr))
        return Failed(L"pasta", code);

    // The entries already there: owned by the administrators, with only the
    // folder's rights (a user's own file would otherwise stay his). Each is
    // looked at again through the handle that is locked: it may have changed
    // since.
    return ForEachEntry(
        folder, folder, [&](const wchar_t* path, const WIN32_FIND_DATAW& found) -> LockOutcome {
            UniqueFile entry(OpenEntry(path, kLockAccess));
            if (!entry.Valid()) return Failed(found.cFileName, GetLastError());
            if (LockOutcome refused =
                    Refused(found.cFileName, CheckOpenEntry(entry.Get(), found.dwFileAttributes));
                refused.ErrorCode)
                return refused;
            if (DWORD code = SetSecurityInfo(entry.Get(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                 UNPROTECTED_DACL_SECURITY_INFORMATION,
                                             administrators.Get(), nullptr, &empty, nullptr))
                return Failed(found.cFileName, code);
            return {};
        });
}
