#include "installer/lock_undo.h"

#include <utility>

#include "shell/handles.h"

namespace {

// A value's name: the prefix and a name below the folder.
constexpr int kValueNameCapacity = MAX_PATH + 16;
// A security descriptor of a file with a long list; a larger one is refused.
constexpr DWORD kMaxDescriptor = 64 * 1024;

constexpr DWORD kOwnerAndList = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
constexpr int kPrefixLength = sizeof kKeptLockPrefix / sizeof(wchar_t) - 1;

// Room for one descriptor, from the heap: too large for the stack.
BYTE* DescriptorRoom() {
    static BYTE* room = nullptr;
    if (!room) room = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, kMaxDescriptor));
    return room;
}

// Whether `valueName` is a kept entry's, and not a kept path file's.
bool HasPrefix(const wchar_t* valueName) {
    for (int i = 0; i < kPrefixLength; ++i)
        if (valueName[i] != kKeptLockPrefix[i]) return false;
    return true;
}

bool IsOurs(const wchar_t* valueName) {
    return HasPrefix(valueName) || !lstrcmpW(valueName, kFolderCreatedValue);
}

// Keeps the owner and list of the open `entry` under the value for `name`.
DWORD KeepOne(HKEY key, HANDLE entry, const wchar_t* name) {
    wchar_t valueName[kValueNameCapacity];
    if (lstrlenW(name) >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    lstrcpyW(valueName, kKeptLockPrefix);
    lstrcatW(valueName, name);
    BYTE* room = DescriptorRoom();
    if (!room) return ERROR_NOT_ENOUGH_MEMORY;
    DWORD size = 0;
    if (!GetKernelObjectSecurity(entry, kOwnerAndList, room, kMaxDescriptor, &size)) return LastError();
    return static_cast<DWORD>(RegSetValueExW(key, valueName, 0, REG_BINARY, room, size));
}

struct Keeping {
    HKEY Key;
};

LockOutcome KeepEntry(void* context, HANDLE entry, const wchar_t* name, const EntryCheck& check) {
    if (LockOutcome refused = LockRefused(name, check); refused.ErrorCode) return refused;
    if (DWORD code = KeepOne(static_cast<Keeping*>(context)->Key, entry, name))
        return EntryFailed(name, code);
    return {};
}

// How many folders down `name` is: 0 for the folder itself.
int DepthOf(const wchar_t* name) {
    if (!*name) return 0;
    int depth = 1;
    for (; *name; ++name)
        if (*name == L'\\') ++depth;
    return depth;
}

// Opens `name` below the held `root` one name at a time, each opened without
// following, relative to the one before, and checked: the last with
// `access`. Missing when any part is gone; Link or HardLinked when a part is
// one.
OpenedEntry OpenBelow(const HeldFolder& root, const wchar_t* name, DWORD access) {
    HeldFolder held;
    const HeldFolder* parent = &root;
    wchar_t part[MAX_PATH];
    for (const wchar_t* at = name;;) {
        const wchar_t* end = at;
        while (*end && *end != L'\\') ++end;
        const int length = static_cast<int>(end - at);
        if (!length || length >= MAX_PATH) return {{}, {EntryState::Unknown, 0, ERROR_INVALID_NAME}};
        lstrcpynW(part, at, length + 1);
        OpenedEntry entry =
            OpenChecked(*parent, part, *end ? 0 : access, ListedAttributes(parent->Get(), part));
        if (entry.Check.State != EntryState::Plain || !*end) return entry;
        if (!(entry.Check.Attributes & FILE_ATTRIBUTE_DIRECTORY)) return {{}, {EntryState::Missing, 0, 0}};
        held = HeldFolder(static_cast<UniqueFile&&>(entry.Handle));
        parent = &held;
        at = end + 1;
    }
}

// Puts back one kept descriptor on the entry at `name` below `root`.
LockOutcome PutBackOne(const HeldFolder& root, const wchar_t* name, BYTE* descriptor, DWORD size) {
    if (size < sizeof(SECURITY_DESCRIPTOR_RELATIVE) || !IsValidSecurityDescriptor(descriptor) ||
        GetSecurityDescriptorLength(descriptor) > size)
        return *name ? EntryFailed(name, ERROR_INVALID_DATA)
                     : LockFailed(LockPart::Folder, ERROR_INVALID_DATA);
    OpenedEntry entry;
    HANDLE target = root.Get();
    if (*name) {
        entry = OpenBelow(root, name, WRITE_DAC | WRITE_OWNER);
        // Gone since: nothing to put back there.
        if (entry.Check.State == EntryState::Missing) return {};
        if (LockOutcome refused = LockRefused(name, entry.Check); refused.ErrorCode) return refused;
        target = entry.Handle.Get();
    }
    if (!SetKernelObjectSecurity(target, kOwnerAndList, descriptor))
        return *name ? EntryFailed(name, LastError()) : LockFailed(LockPart::Folder, LastError());
    return {};
}

// Puts back every kept value `depth` folders down; the first failure in
// `failed`, the others put back all the same.
DWORD PutBackAt(HKEY key, const HeldFolder& root, int depth, LockOutcome& failed) {
    // A longer name than ours would be is no value of ours: the listing says
    // ERROR_MORE_DATA for it, and it is passed over.
    wchar_t valueName[kValueNameCapacity];
    BYTE* room = DescriptorRoom();
    if (!room) return ERROR_NOT_ENOUGH_MEMORY;
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = kValueNameCapacity, type = 0, size = kMaxDescriptor;
        LSTATUS code = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type, room, &size);
        if (code == ERROR_NO_MORE_ITEMS) return 0;
        // Too long for the room: not one this program wrote.
        if (code == ERROR_MORE_DATA) continue;
        if (code) return static_cast<DWORD>(code);
        if (!HasPrefix(valueName)) continue;
        const wchar_t* name = valueName + kPrefixLength;
        if (DepthOf(name) != depth) continue;
        LockOutcome outcome = type == REG_BINARY ? PutBackOne(root, name, room, size)
                              : *name            ? EntryFailed(name, ERROR_INVALID_DATA)
                                                 : LockFailed(LockPart::Folder, ERROR_INVALID_DATA);
        if (outcome.ErrorCode && !failed.ErrorCode) failed = outcome;
    }
}

// Removes the held, empty folder; a folder with something in it stays.
DWORD RemoveIfEmpty(HANDLE folder) {
    const DWORD code = DeleteOpen(folder);
    return code == ERROR_DIR_NOT_EMPTY ? 0 : code;
}

}  // namespace

DWORD DropKeptLock() {
    UniqueKey key;
    LSTATUS code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeptKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Put());
    if (code == ERROR_FILE_NOT_FOUND) return 0;
    if (code) return static_cast<DWORD>(code);
    wchar_t valueName[kValueNameCapacity];
    // A value deleted, the next takes its index.
    for (DWORD index = 0;;) {
        DWORD nameLength = kValueNameCapacity;
        code = RegEnumValueW(key.Get(), index, valueName, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (code == ERROR_NO_MORE_ITEMS) return 0;
        if (code == ERROR_MORE_DATA) {
            ++index;
            continue;
        }
        if (code) return static_cast<DWORD>(code);
        if (!IsOurs(valueName)) {
            ++index;
            continue;
        }
        if ((code = RegDeleteValueW(key.Get(), valueName))) return static_cast<DWORD>(code);
    }
}

LockOutcome KeepBeforeLock(const wchar_t* folder, bool created) {
    // What an earlier install kept is not this one's to put back.
    if (DWORD code = DropKeptLock()) return LockFailed(LockPart::KeptCopies, code);
    // The lists that shut the administrators out are read all the same.
    EnablePrivileges();
    HeldFolder root;
    const EntryCheck check = root.Hold(folder, READ_CONTROL | kLookAccess);
    if (LockOutcome refused = LockRefused(nullptr, check); refused.ErrorCode) return refused;
    if (check.State == EntryState::Missing) return LockFailed(LockPart::Folder, ERROR_PATH_NOT_FOUND);
    UniqueKey key;
    if (LSTATUS code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeptKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                       key.Put(), nullptr))
        return LockFailed(LockPart::KeptCopies, static_cast<DWORD>(code));
    if (created) {
        const DWORD yes = 1;
        if (LSTATUS code = RegSetValueExW(key.Get(), kFolderCreatedValue, 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&yes), sizeof yes))
            return LockFailed(LockPart::KeptCopies, static_cast<DWORD>(code));
    }
    if (DWORD code = KeepOne(key.Get(), root.Get(), L"")) return LockFailed(LockPart::Folder, code);
    Keeping keeping{key.Get()};
    return WalkTree(root, READ_CONTROL, KeepEntry, &keeping);
}

LockOutcome PutBackLock(const wchar_t* folder, bool& nothingKept) {
    nothingKept = true;
    UniqueKey key;
    LSTATUS code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeptKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Put());
    if (code == ERROR_FILE_NOT_FOUND) return {};
    if (code) return LockFailed(LockPart::KeptCopies, static_cast<DWORD>(code));
    wchar_t rootValue[kValueNameCapacity];
    lstrcpyW(rootValue, kKeptLockPrefix);
    DWORD created = 0, size = sizeof created;
    const bool madeByInstall = RegQueryValueExW(key.Get(), kFolderCreatedValue, nullptr, nullptr,
                                                reinterpret_cast<BYTE*>(&created), &size) == ERROR_SUCCESS &&
                               created == 1;
    if (RegQueryValueExW(key.Get(), rootValue, nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND)
        return {};
    nothingKept = false;
    EnablePrivileges();
    HeldFolder root;
    EntryCheck check = root.Hold(folder, READ_CONTROL | WRITE_DAC | WRITE_OWNER | kLookAccess);
    LockOutcome failed;
    if (check.State == EntryState::Missing) {
        // Nothing left to put back on.
    } else if (LockOutcome refused = LockRefused(nullptr, check); refused.ErrorCode) {
        return refused;
    } else {
        // The deepest first and the folder last: until then the folder keeps
        // users from changing what is in it. The deepest kept entry is one
        // below the walk's deepest folder.
        for (int depth = kLockDepth + 1; depth >= 0; --depth)
            if (DWORD code = PutBackAt(key.Get(), root, depth, failed))
                return LockFailed(LockPart::KeptCopies, code);
        if (failed.ErrorCode) return failed;
        if (madeByInstall) {
            // Opened again, with the right to delete it, which a held handle
            // that shares no deletion would not let through.
            root.LetGo();
            HeldFolder removable;
            if (removable.Hold(folder, DELETE | kLookAccess).State == EntryState::Plain)
                if (DWORD code = RemoveIfEmpty(removable.Get())) return LockFailed(LockPart::Folder, code);
        }
    }
    // Done once: what was kept goes, and with it the next rollback's work.
    if (DWORD code = DropKeptLock()) return LockFailed(LockPart::KeptCopies, code);
    return {};
}
