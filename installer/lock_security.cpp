// The lock's owner and list, and the look that compares an object's with
// them (installer/lock_security.h).
#include "installer/lock_security.h"

#include "installer/wide_name.h"
#include "profiles/profiles.h"
#include "shell/held_files.h"

LockDescriptor::LockDescriptor(DWORD full, DWORD usersRights, bool forPathFiles)
    : administrators(WinBuiltinAdministratorsSid) {
    if (!administrators.ok || (code = MakeLockAcl(&list, full, usersRights))) {
        if (!code) code = LastError();
        return;
    }
    listOwner = UniqueLocal(list);
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&descriptor, administrators.Get(), FALSE) ||
        (!forPathFiles && (!SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) ||
                           !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))))
        code = LastError();
}

namespace {

// A self-relative descriptor's owner and list, as the system gives it: the
// control word at 2, the owner's offset at 4, the list's at 16 (present
// when SE_DACL_PRESENT is set). An absolute one (not SE_SELF_RELATIVE), or
// one without them, gives null.
struct Parts {
    WORD Control;
    PSID Owner;
    const BYTE* List;
};
Parts PartsOf(PSECURITY_DESCRIPTOR descriptor) {
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    const WORD control = static_cast<WORD>(bytes[2] | bytes[3] << 8);
    DWORD owner = 0, list = 0;
    CopyMemory(&owner, bytes + 4, sizeof owner);
    CopyMemory(&list, bytes + 16, sizeof list);
    if (!(control & SE_SELF_RELATIVE)) return {control, nullptr, nullptr};
    return {control, owner ? const_cast<BYTE*>(bytes + owner) : nullptr,
            (control & SE_DACL_PRESENT) && list ? bytes + list : nullptr};
}

// A SID's bytes: revision 1, its count, the authority in six bytes (big
// endian), the sub-authorities in four each (little endian).
constexpr BYTE kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
constexpr BYTE kSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};

// Whether `sid` is `known`; the count, second, tells them apart before
// either ends.
bool Is(PSID sid, const BYTE* known, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (static_cast<const BYTE*>(sid)[i] != known[i]) return false;
    return true;
}

}  // namespace

bool GivenByLock(PSECURITY_DESCRIPTOR descriptor, bool pathFile, PSID& owner) {
    const Parts parts = PartsOf(descriptor);
    owner = parts.Owner;
    const bool administrators = owner && Is(owner, kAdministrators, sizeof kAdministrators);
    if (!parts.List || !(administrators || (pathFile && owner && Is(owner, kSystem, sizeof kSystem))) ||
        (!pathFile && !(parts.Control & SE_DACL_PROTECTED)))
        return false;
    // What the lock gives, built by the lock's own code, entry by entry: an
    // ACL's count of entries at 4, its entries from 8; an entry's flags at 1,
    // its size at 2.
    LockDescriptor lock;
    if (lock.code) return false;
    const BYTE* got = parts.List;
    const auto* want = reinterpret_cast<const BYTE*>(lock.list);
    if (got[4] != want[4] || got[5] != want[5]) return false;
    for (int i = want[4], offset = 8; i > 0; --i) {
        const WORD length = static_cast<WORD>(want[offset + 2] | want[offset + 3] << 8);
        // A path file's entries come from the folder: marked inherited, passed on to nothing.
        if (got[offset + 1] != (pathFile ? INHERITED_ACE : want[offset + 1])) return false;
        for (WORD at = 0; at < length; ++at)
            if (at != 1 && got[offset + at] != want[offset + at]) return false;
        offset += length;
    }
    return true;
}

DWORD LookAtLockSecurity(HANDLE object, SecurityRoom& room, bool& locked, PSID& owner, bool pathFile) {
    locked = false;
    owner = nullptr;
    DWORD needed = 0;
    if (!GetKernelObjectSecurity(object, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, room.Bytes,
                                 sizeof room.Bytes, &needed))
        return LastError();
    locked = GivenByLock(room.Bytes, pathFile, owner);
    return 0;
}

bool IsLocked(HANDLE folder) {
    SecurityRoom room;
    bool locked = false;
    PSID owner = nullptr;
    return !LookAtLockSecurity(folder, room, locked, owner) && locked;
}

uint16_t PathFilesNotGivenByLock(HANDLE folder) {
    uint16_t notGiven = 0;
    SecurityRoom room;
    for (size_t i = 0; i < kModuleCount; ++i) {
        UniqueFile file;
        const Wide name(PathFileBareName(kPathFileModules[i]));
        const DWORD code =
            OpenInFolder(folder, name.value, READ_CONTROL | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, InFolder::Existing, file);
        if (code == ERROR_FILE_NOT_FOUND) continue;
        bool locked = false;
        PSID owner = nullptr;
        const EntryCheck check = code ? EntryCheck{} : CheckOpenEntry(file.Get(), INVALID_FILE_ATTRIBUTES);
        if (code || check.State != EntryState::Plain || (check.Attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            LookAtLockSecurity(file.Get(), room, locked, owner, true) || !locked)
            notGiven |= static_cast<uint16_t>(1u << i);
    }
    return notGiven;
}
