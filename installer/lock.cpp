// The lock of c:\zandolir made anew and swapped in (installer/lock.h), and
// the pieces of it that its undo uses too.
#include "installer/lock.h"

#include <initializer_list>

#include "installer/kept_copies.h"
#include "installer/kept_keys.h"
#include "installer/lock_acl.h"
#include "profiles/profiles.h"
#include "shell/handles.h"

// RtlGenRandom, which advapi32 exports under this name from Windows XP on.
extern "C" __declspec(dllimport) BOOLEAN WINAPI SystemFunction036(void* buffer, ULONG length);

namespace {

// What the lock asks of the old folder: to look at it, read its owner and
// list, list it and open names in it, and move it.
constexpr DWORD kFolderAccess = READ_CONTROL | FILE_LIST_DIRECTORY | FILE_TRAVERSE;
// And of the new one: to make files in it, and to remove it again.
constexpr DWORD kMadeAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_READ_ATTRIBUTES | DELETE;
// The attributes a copied path file keeps.
constexpr DWORD kCopied = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

void AppendDecimal(wchar_t* text, DWORD value, int digits) {
    text += lstrlenW(text);
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[i] = static_cast<wchar_t>(L'0' + value % 10);
    text[digits] = L'\0';
}

// Whether the held `folder` is the one the last lock made, and still as it
// left it, into `made`: 0, or kUsersMayWrite for a record users may write.
DWORD MadeByLock(HANDLE folder, const FileIdentity& identity, bool& made) {
    made = false;
    UniqueKey key;
    if (DWORD code = OpenKeptKey(kLockedKey, KEY_QUERY_VALUE, false, key))
        return code == kUsersMayWrite ? code : 0;  // no record: swapped anew, no harm
    FileIdentity recorded;
    DWORD type = 0, size = sizeof recorded;
    if (RegQueryValueExW(key.Get(), kLockedValue, nullptr, &type, reinterpret_cast<BYTE*>(&recorded),
                         &size) ||
        type != REG_BINARY || size != sizeof recorded || !(recorded == identity))
        return 0;
    SecurityRoom room;
    bool locked = false;
    PSID owner = nullptr;
    made = !LookAtLockSecurity(folder, room, locked, owner) && locked;
    return 0;
}

// Records `identity` as the folder the lock made.
void RecordMade(const FileIdentity& identity) {
    UniqueKey key;
    // Without the record, the next lock swaps once more: a folder aside, no
    // harm; one users may write, that lock refuses.
    if (OpenKeptKey(kLockedKey, KEY_SET_VALUE, true, key)) return;
    (void)RegSetValueExW(key.Get(), kLockedValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&identity),
                         sizeof identity);  // as above
}

// One path file's bytes at a time, from the heap: too large for the stack.
char* CopyRoom() {
    [[gnu::section(".bss")]] static char* room;  // zero at start, as g_kept
    if (!room) room = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kMaxKept));
    return room;
}

// Copies the path file `bareName` of the held `old` folder, if there is one,
// into a new file of the held `made` one.
LockOutcome CopyPathFile(HANDLE old, HANDLE made, const wchar_t* bareName) {
    UniqueFile source;
    DWORD code =
        OpenInFolder(old, bareName, GENERIC_READ | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, InFolder::Existing, source);
    if (code == ERROR_FILE_NOT_FOUND) return {};
    if (code) return LockFailed(LockStep::PathFile, code, bareName);
    const EntryCheck check = CheckOpenEntry(source.Get(), ListedAttributes(old, bareName));
    if (check.State == EntryState::Unknown) return LockFailed(LockStep::PathFile, check.ErrorCode, bareName);
    if (check.State != EntryState::Plain) {
        LockOutcome refused = LockFailed(LockStep::PathFile, ERROR_CANT_ACCESS_FILE, bareName);
        refused.Found = check.State;
        return refused;
    }
    if (check.Attributes & FILE_ATTRIBUTE_DIRECTORY)
        return LockFailed(LockStep::PathFile, kFolderAtPathFile, bareName);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(source.Get(), &size)) return LockFailed(LockStep::PathFile, LastError(), bareName);
    if (size.QuadPart > kMaxKept) return LockFailed(LockStep::PathFile, ERROR_FILE_TOO_LARGE, bareName);
    char* room = CopyRoom();
    if (!room) return LockFailed(LockStep::PathFile, ERROR_NOT_ENOUGH_MEMORY, bareName);
    DWORD length = 0;
    for (DWORD got = 1; got && length < kMaxKept; length += got)
        if (!ReadFile(source.Get(), room + length, kMaxKept - length, &got, nullptr))
            return LockFailed(LockStep::PathFile, LastError(), bareName);
    UniqueFile copy;
    if ((code = OpenInFolder(made, bareName, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, InFolder::New, copy)))
        return LockFailed(LockStep::Make, code, bareName);
    DWORD written = 0;
    if (length && (!WriteFile(copy.Get(), room, length, &written, nullptr) || written != length))
        return LockFailed(LockStep::Make, written != length ? ERROR_DISK_FULL : LastError(), bareName);
    if (!FlushFileBuffers(copy.Get())) return LockFailed(LockStep::Make, LastError(), bareName);
    if (const DWORD kept = check.Attributes & kCopied; kept && (code = SetAttributesOf(copy.Get(), kept)))
        return LockFailed(LockStep::Make, code, bareName);
    return {};
}

// The new folder beside the old one: `name`-nova-<process>-<n>, its name
// into `beside`.
DWORD MakeBeside(HANDLE above, const wchar_t* name, LockDescriptor& lock, UniqueFile& made,
                 wchar_t (&beside)[kMaxFolderName]) {
    DWORD code = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < kNameTries && code == ERROR_FILE_EXISTS; ++attempt) {
        BesideName(name, L"-nova-", attempt, beside);
        code = MakeFolderInFolder(above, beside, &lock.descriptor, kMadeAccess, made);
    }
    return code;
}

// Moves the old folder aside to `name` kAsidePart and the local time, and
// a random part when that is taken; `aside` gets the name it took. With `kept`
// (the MSI's), the record names each name before the move to it is tried:
// whatever happens from the first move on, a rollback knows both folders.
LockOutcome MoveAside(HANDLE above, HANDLE old, const wchar_t* name, wchar_t (&aside)[kMaxFolderName],
                      KeptLock* kept) {
    // The time's 15 characters, and room for a random part when taken.
    if (lstrlenW(name) + lstrlenW(kAsidePart) + 27 >= kMaxAsideName)
        return LockFailed(LockStep::MoveAside, ERROR_FILENAME_EXCED_RANGE);
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t dated[kMaxFolderName];
    lstrcpyW(dated, name);
    lstrcatW(dated, kAsidePart);
    const WORD parts[] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    for (int i = 0; i < 6; ++i) {
        if (i == 3) lstrcatW(dated, L"-");
        AppendDecimal(dated, parts[i], i ? 2 : 4);
    }
    lstrcpyW(aside, dated);
    DWORD code = ERROR_FILE_EXISTS;
    for (int attempt = 1; attempt <= kNameTries && code == ERROR_FILE_EXISTS; ++attempt) {
        // Taken: a part nobody can make first, as the time can be guessed.
        if (attempt > 1) BesideName(dated, L"-", attempt, aside);
        if (kept) {
            lstrcpynW(kept->Aside, aside, kMaxAsideName + 1);
            if (DWORD keep = KeepLock(*kept)) return LockFailed(LockStep::Keep, keep);
        }
        code = RenameInFolder(old, above, aside, false);
    }
    return code ? LockFailed(LockStep::MoveAside, code) : LockOutcome{};
}

LockOutcome Create(HANDLE above, const wchar_t* aboveName, const wchar_t* name, LockDescriptor& lock,
                   const wchar_t* mark) {
    UniqueFile made;
    if (DWORD code = MakeFolderInFolder(above, name, &lock.descriptor, kMadeAccess, made))
        return LockFailed(LockStep::Make, code);
    KeptLock kept = {};
    if (DWORD code = IdentifyOpen(made.Get(), kept.New)) {
        LockOutcome failed = LockFailed(LockStep::Make, code);
        if (RemoveMadeFolder(made)) FullName(aboveName, name, failed.LeftBehind);
        return failed;
    }
    if (mark) {
        lstrcpynW(kept.Mark, mark, kMaxMark + 1);
        kept.Created = 1;
        if (DWORD code = KeepLock(kept)) {
            LockOutcome failed = LockFailed(LockStep::Keep, code);
            if (RemoveMadeFolder(made)) FullName(aboveName, name, failed.LeftBehind);
            return failed;
        }
    }
    RecordMade(kept.New);
    return {};
}

constexpr size_t kProfileCount = sizeof kProfiles / sizeof kProfiles[0];

// The bare name of profile `i`'s path file: CaminhoTavrelin.txt.
bool PathFileOf(size_t i, wchar_t (&bareName)[MAX_PATH]) {
    return MultiByteToWideChar(1252, 0, kProfiles[i].PathFileName + sizeof kPathFileFolder, -1, bareName,
                               MAX_PATH) != 0;
}

LockOutcome Swap(HANDLE above, const wchar_t* aboveName, const wchar_t* name, UniqueFile& old,
                 const FileIdentity& oldIdentity, LockDescriptor& lock, const wchar_t* mark) {
    UniqueFile made;
    wchar_t beside[kMaxFolderName];
    if (DWORD code = MakeBeside(above, name, lock, made, beside)) return LockFailed(LockStep::Make, code);
    LockOutcome outcome;
    for (size_t i = 0; i < kProfileCount && !outcome.ErrorCode; ++i) {
        wchar_t bareName[MAX_PATH];
        outcome = PathFileOf(i, bareName) ? CopyPathFile(old.Get(), made.Get(), bareName)
                                          : LockFailed(LockStep::PathFile, LastError());
    }
    KeptLock kept = {};
    kept.Old = oldIdentity;
    if (mark) lstrcpynW(kept.Mark, mark, kMaxMark + 1);
    if (!outcome.ErrorCode)
        if (DWORD code = IdentifyOpen(made.Get(), kept.New)) outcome = LockFailed(LockStep::Make, code);
    wchar_t aside[kMaxFolderName] = {};
    if (!outcome.ErrorCode) outcome = MoveAside(above, old.Get(), name, aside, mark ? &kept : nullptr);
    // The old folder left the name: the new one takes it, or else the old
    // one comes back; what a user put there meanwhile goes aside.
    wchar_t taken[kMaxFolderName] = {};
    if (!outcome.ErrorCode)
        if (DWORD code = TakeName(above, made.Get(), name, taken)) {
            outcome = LockFailed(LockStep::MoveIn, code);
            outcome.Partial = TakeName(above, old.Get(), name, taken) != 0;
            if (outcome.Partial) FullName(aboveName, aside, outcome.Aside);
        }
    if (*taken) FullName(aboveName, taken, outcome.Taken);
    if (outcome.ErrorCode) {
        // Back as it was: the record would send a rollback after folders
        // that are not where it says. Left aside, the record says where.
        if (mark && !outcome.Partial) (void)DropKeptLock();  // a record left only makes the rollback say so
        if (RemoveMadeFolder(made)) FullName(aboveName, beside, outcome.LeftBehind);
        return outcome;
    }
    RecordMade(kept.New);
    outcome.Done = LockDone::Swapped;
    FullName(aboveName, aside, outcome.Aside);
    return outcome;
}

}  // namespace

LockDescriptor::LockDescriptor(DWORD full, DWORD usersRights) : administrators(WinBuiltinAdministratorsSid) {
    if (!administrators.ok || (code = MakeLockAcl(&list, full, usersRights))) {
        if (!code) code = LastError();
        return;
    }
    listOwner = UniqueLocal(list);
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&descriptor, administrators.Get(), FALSE) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        code = LastError();
}

DWORD LookAtLockSecurity(HANDLE object, SecurityRoom& room, bool& locked, PSID& owner) {
    locked = false;
    owner = nullptr;
    DWORD needed = 0;
    if (!GetKernelObjectSecurity(object, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, room.Bytes,
                                 sizeof room.Bytes, &needed))
        return LastError();
    PACL list = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorOwner(room.Bytes, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(room.Bytes, &present, &list, &defaulted) ||
        !GetSecurityDescriptorControl(room.Bytes, &control, &revision))
        return LastError();
    // What the lock gives, built by the lock's own code.
    LockDescriptor lock;
    if (lock.code) return lock.code;
    if (!owner || !EqualSid(owner, lock.administrators.Get()) || !(control & SE_DACL_PROTECTED) || !present ||
        !list || list->AceCount != lock.list->AceCount)
        return 0;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void *found = nullptr, *wanted = nullptr;
        if (!GetAce(list, i, &found) || !GetAce(lock.list, i, &wanted)) return 0;
        const WORD length = static_cast<ACE_HEADER*>(wanted)->AceSize;
        if (static_cast<ACE_HEADER*>(found)->AceSize != length) return 0;
        for (WORD at = 0; at < length; ++at)
            if (static_cast<const BYTE*>(found)[at] != static_cast<const BYTE*>(wanted)[at]) return 0;
    }
    locked = true;
    return 0;
}

// Not inlined: each copy would carry the whole outcome's making.
__attribute__((noinline)) LockOutcome LockFailed(LockStep step, DWORD code, const wchar_t* what) {
    LockOutcome outcome;
    outcome.Step = step;
    outcome.ErrorCode = Failure(code);
    lstrcpynW(outcome.What, what, kMaxFolderName);
    return outcome;
}

void FullName(const wchar_t* above, const wchar_t* bareName, wchar_t (&full)[kMaxFolderName]) {
    lstrcpynW(full, above, kMaxFolderName);
    if (lstrlenW(full) + lstrlenW(bareName) < kMaxFolderName) lstrcatW(full, bareName);
}

DWORD TakeName(HANDLE above, HANDLE folder, const wchar_t* name, wchar_t (&taken)[kMaxFolderName]) {
    DWORD code = RenameInFolder(folder, above, name, false);
    for (int attempt = 0; code && attempt < kNameTries; ++attempt) {
        // Something a user put at the name since the other folder left it
        // (Windows says so as 80; Wine, for a link, in other words): moved
        // aside through its own handle, never followed, never deleted.
        // Nothing there, the move's own refusal stands.
        UniqueFile found;
        wchar_t beside[kMaxFolderName];
        BesideName(name, L"-de-usuario-", attempt, beside);
        if (OpenInFolder(above, name, DELETE | FILE_READ_ATTRIBUTES, kShareAllButDeletion | FILE_SHARE_DELETE,
                         InFolder::Existing, found) ||
            RenameInFolder(found.Get(), above, beside, false))
            break;
        lstrcpyW(taken, beside);
        code = RenameInFolder(folder, above, name, false);
    }
    return code;
}

void BesideName(const wchar_t* name, const wchar_t* part, int attempt, wchar_t (&beside)[kMaxFolderName]) {
    lstrcpyW(beside, name);
    lstrcatW(beside, part);
    wchar_t* at = beside + lstrlenW(beside);
    // Drawn for each name: a user who saw one name cannot make the next first.
    DWORD random = 0;
    if (!SystemFunction036(&random, sizeof random)) random = GetCurrentProcessId() ^ GetTickCount();
    for (int i = 7; i >= 0; --i) *at++ = L"0123456789abcdef"[(random >> (4 * i)) & 0xF];
    *at++ = L'-';
    *at++ = static_cast<wchar_t>(L'0' + attempt);
    *at = L'\0';
}

bool SplitFolder(const wchar_t* folder, wchar_t (&above)[kMaxFolderName], const wchar_t*& bareName) {
    const wchar_t* cut = nullptr;
    for (const wchar_t* at = folder; *at; ++at)
        if (*at == L'\\') cut = at;
    // Room for the names the lock gives beside it.
    if (!cut || !cut[1] || lstrlenW(folder) + kMaxAsideName >= kMaxFolderName) return false;
    lstrcpynW(above, folder, static_cast<int>(cut - folder) + 2);
    bareName = cut + 1;
    return true;
}

DWORD HoldAbove(const wchar_t* above, UniqueFile& held) {
    held = UniqueFile(
        CreateFileW(above, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_SUBDIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return held.Valid() ? 0 : LastError();
}

DWORD OpenToMove(HANDLE above, const wchar_t* bareName, DWORD access, UniqueFile& folder, EntryCheck& check) {
    check = {};
    const DWORD code = OpenInFolder(above, bareName, access | DELETE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, InFolder::Existing, folder);
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
        check.State = EntryState::Missing;
        return 0;
    }
    if (code) {
        check.ErrorCode = code;
        return code;
    }
    check = CheckOpenEntry(folder.Get(), ListedAttributes(above, bareName));
    if (check.State == EntryState::Unknown) return check.ErrorCode;
    if (check.State == EntryState::Plain && !(check.Attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_DIRECTORY;
    return 0;
}

namespace {

struct Removing {
    HANDLE Folder;
    bool Deleted;
    DWORD Code;
};

bool DeleteListed(void* context, const wchar_t* name, size_t length, DWORD) {
    auto& removing = *static_cast<Removing*>(context);
    wchar_t bare[MAX_PATH];
    if (length >= MAX_PATH) return true;  // no name of ours: it stays, and the folder with it
    CopyMemory(bare, name, length * sizeof(wchar_t));
    bare[length] = L'\0';
    UniqueFile entry;
    if (OpenInFolder(removing.Folder, bare, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, InFolder::Existing, entry))
        return true;  // it stays, and the folder with it
    const EntryCheck check = CheckOpenEntry(entry.Get(), INVALID_FILE_ATTRIBUTES);
    // Only plain files: a folder or a link in it is not the lock's.
    if (check.State != EntryState::Plain || (check.Attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    if (check.Attributes & FILE_ATTRIBUTE_READONLY) (void)SetAttributesOf(entry.Get(), 0);  // the delete says
    if (DWORD code = DeleteOpen(entry.Get())) removing.Code = code;
    else removing.Deleted = true;
    return true;
}

}  // namespace

DWORD RemoveMadeFolder(UniqueFile& folder) {
    // Listed again after each pass that deleted something: a listing may
    // skip what follows a deleted name.
    for (int pass = 0; pass < 16; ++pass) {
        Removing removing{folder.Get(), false, 0};
        if (DWORD code = ListFolder(folder.Get(), DeleteListed, &removing)) return code;
        if (!removing.Deleted) break;
    }
    const DWORD code = DeleteOpen(folder.Get());
    folder = UniqueFile();
    return code;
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

LockOutcome LockFolder(const wchar_t* folder, const wchar_t* mark) {
    // A list that shuts the administrators out of the folder or a path file
    // does not stand in the way: whoever calls this, they are on first.
    EnablePrivileges();
    // What an earlier install kept is not this one's to put back.
    if (mark)
        if (DWORD code = DropKeptLock()) return LockFailed(LockStep::Keep, code);
    LockDescriptor lock;
    if (lock.code) return LockFailed(LockStep::List, lock.code);
    wchar_t aboveName[kMaxFolderName];
    const wchar_t* name = nullptr;
    if (!SplitFolder(folder, aboveName, name)) return LockFailed(LockStep::Above, ERROR_INVALID_NAME);
    UniqueFile above;
    if (DWORD code = HoldAbove(aboveName, above)) return LockFailed(LockStep::Above, code);
    UniqueFile old;
    EntryCheck check;
    const DWORD code = OpenToMove(above.Get(), name, kFolderAccess, old, check);
    if (check.State == EntryState::Link || check.State == EntryState::HardLinked) {
        LockOutcome refused = LockFailed(LockStep::Folder, ERROR_CANT_ACCESS_FILE);
        refused.Found = check.State;
        return refused;
    }
    // Held by another program that shares no move: as a refused move.
    if (code == ERROR_SHARING_VIOLATION) return LockFailed(LockStep::MoveAside, code);
    if (code) return LockFailed(LockStep::Folder, code);
    if (check.State == EntryState::Missing) return Create(above.Get(), aboveName, name, lock, mark);
    FileIdentity identity;
    if (DWORD failed = IdentifyOpen(old.Get(), identity)) return LockFailed(LockStep::Folder, failed);
    bool made = false;
    if (DWORD refused = MadeByLock(old.Get(), identity, made)) return LockFailed(LockStep::Keep, refused);
    if (made) {
        LockOutcome outcome;
        outcome.Done = LockDone::LeftInPlace;
        return outcome;
    }
    return Swap(above.Get(), aboveName, name, old, identity, lock, mark);
}
