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

bool GivenByLock(PSECURITY_DESCRIPTOR descriptor, bool pathFile, PSID& owner) {
    owner = nullptr;
    PACL list = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) ||
        !GetSecurityDescriptorControl(descriptor, &control, &revision))
        return false;
    // What the lock gives, built by the lock's own code.
    LockDescriptor lock;
    if (lock.code || !owner) return false;
    WellKnownSid system(WinLocalSystemSid);
    const bool ownerGiven = EqualSid(owner, lock.administrators.Get()) ||
                            (pathFile && system.ok && EqualSid(owner, system.Get()));
    if (!ownerGiven || (!pathFile && !(control & SE_DACL_PROTECTED)) || !present || !list ||
        list->AceCount != lock.list->AceCount)
        return false;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void *found = nullptr, *wanted = nullptr;
        if (!GetAce(list, i, &found) || !GetAce(lock.list, i, &wanted)) return false;
        const auto* got = static_cast<const BYTE*>(found);
        const auto* want = static_cast<const BYTE*>(wanted);
        const WORD length = static_cast<ACE_HEADER*>(wanted)->AceSize;
        if (static_cast<ACE_HEADER*>(found)->AceSize != length) return false;
        // A path file's entries come from the folder: marked inherited, passed on to nothing.
        if (got[1] != (pathFile ? INHERITED_ACE : want[1])) return false;
        for (WORD at = 0; at < length; ++at)
            if (at != 1 && got[at] != want[at]) return false;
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
