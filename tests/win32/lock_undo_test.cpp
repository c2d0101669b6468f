// The lock's keep and undo, as the MSI's /msi /proteger and its rollback run
// them: what a failed install leaves of c:\zandolir's owners and lists. Wine
// keeps no access list on a file, so this program's imports of the two calls
// that read and set one through a handle are pointed at a store of
// descriptors, one an object (by identity), which the test fills with what a
// user's folder could have and reads back.
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off: the security headers need windows.h first.
#include <sddl.h>
// clang-format on

#include <map>
#include <string>

#include "installer/lock.h"
#include "installer/lock_undo.h"
#include "installer/verificar_act.h"
#include "tests/support/files.h"
#include "tests/win32/import_patch.h"
#include "tests/win32/test_files.h"

namespace {

using GetKernelObjectSecurityFunction = decltype(&GetKernelObjectSecurity);
using SetKernelObjectSecurityFunction = decltype(&SetKernelObjectSecurity);

const std::string kFolder = "C:\\lock-undo-test";
const std::wstring kFolderWide = e2e::Wide(kFolder);
const std::string kOutside = "C:\\lock-undo-test-outside\\sistema.txt";
const std::string kUser = "S-1-5-21-1-2-3-1001";

// Each object's owner and list, in the system's text form, by identity.
std::map<std::string, std::string> g_store;

BOOL WINAPI StoredSecurity(HANDLE object, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR descriptor, DWORD size,
                           LPDWORD needed) {
    auto found = g_store.find(IdentityOf(object));
    if (found == g_store.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    PSECURITY_DESCRIPTOR made = nullptr;
    ULONG length = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(found->second.c_str(), SDDL_REVISION_1, &made,
                                                              &length))
        return FALSE;
    UniqueLocal owner(made);
    *needed = length;
    if (length > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    CopyMemory(descriptor, made, length);
    return TRUE;
}

BOOL WINAPI StoreSecurity(HANDLE object, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor) {
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, what, &text,
                                                              nullptr))
        return FALSE;
    UniqueLocal owner(text);
    g_store[IdentityOf(object)] = text;
    return TRUE;
}

struct Store {
    ImportPatch<GetKernelObjectSecurityFunction> Get{"advapi32.dll", "GetKernelObjectSecurity",
                                                     &StoredSecurity};
    ImportPatch<SetKernelObjectSecurityFunction> Set{"advapi32.dll", "SetKernelObjectSecurity",
                                                     &StoreSecurity};
};

// The descriptor of `descriptor`'s text as the system writes it back, so
// that the two sides compare alike.
std::string Canonical(const std::string& descriptor) {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(descriptor.c_str(), SDDL_REVISION_1, &made,
                                                              nullptr))
        return "<invalid " + descriptor + ">";
    UniqueLocal owner(made);
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(
            made, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
        return "<unwritable " + descriptor + ">";
    UniqueLocal written(text);
    return text;
}

void MakeFile(const std::string& path) {
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file.Valid()) << path << ": " << GetLastError();
}

// The kept values under the key, by name.
std::vector<std::string> KeptValues() {
    std::vector<std::string> names;
    HKEY opened;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeptKey, 0, KEY_QUERY_VALUE, &opened)) return names;
    UniqueKey key(opened);
    wchar_t name[512];
    for (DWORD index = 0;; ++index) {
        DWORD length = 512;
        if (RegEnumValueW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr)) break;
        names.push_back(e2e::Narrow(name));
    }
    return names;
}

// What a user's c:\zandolir may hold: the folder as C:\ passes it down, a
// file of his, his own folder shut to the administrators with a file of his
// in it, named with an accent.
class LockUndo : public testing::Test {
protected:
    void SetUp() override {
        (void)RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKeptKey);  // none may be there
        e2e::RemoveTree(kFolder);
        e2e::RemoveTree("C:\\lock-undo-test-outside");
        ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr)) << GetLastError();
        ASSERT_TRUE(CreateDirectoryA("C:\\lock-undo-test-outside", nullptr)) << GetLastError();
        MakeFile(kOutside);
        MakeFile(kFolder + "\\CaminhoTavrelin.txt");
        ASSERT_TRUE(CreateDirectoryW((kFolderWide + L"\\Usuário").c_str(), nullptr)) << GetLastError();
        ASSERT_TRUE(UniqueFile(CreateFileW((kFolderWide + L"\\Usuário\\dele.txt").c_str(), GENERIC_WRITE, 0,
                                           nullptr, CREATE_ALWAYS, 0, nullptr))
                        .Valid());
        g_store.clear();
        before.clear();
        Seed(kFolderWide, "O:" + kUser + "D:AI(A;OICIID;0x1301bf;;;AU)(A;OICIID;FA;;;SY)");
        Seed(kFolderWide + L"\\CaminhoTavrelin.txt", "O:" + kUser + "D:AI(A;;FA;;;WD)(A;ID;0x1301bf;;;AU)");
        Seed(kFolderWide + L"\\Usuário", "O:" + kUser + "D:P(A;OICI;FA;;;" + kUser + ")");
        Seed(kFolderWide + L"\\Usuário\\dele.txt", "O:" + kUser + "D:P(A;;FA;;;" + kUser + ")");
        Seed(e2e::Wide(kOutside), "O:SYD:P(A;;FA;;;SY)");
    }
    void TearDown() override {
        (void)RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKeptKey);  // nothing to do when none is there
        e2e::RemoveTree(kFolder);
        e2e::RemoveTree("C:\\lock-undo-test-outside");
    }
    void Seed(const std::wstring& path, const std::string& descriptor) {
        const std::string identity = IdentityOf(path);
        ASSERT_NE(identity, "<missing>") << e2e::Narrow(path);
        g_store[identity] = Canonical(descriptor);
        before[e2e::Narrow(path)] = g_store[identity];
    }
    static std::string IdentityOf(const std::wstring& path) {
        UniqueFile file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return file.Valid() ? ::IdentityOf(file.Get()) : "<missing>";
    }
    std::string Now(const std::string& path) { return g_store[IdentityOf(e2e::Wide(path))]; }
    // Path and descriptor of each object, as seeded.
    std::map<std::string, std::string> before;
};

// Kept, locked, put back: every owner and list in the tree as it was, and
// nothing kept any more.
TEST_F(LockUndo, PutsBackEveryOwnerAndListOfTheTree) {
    Store store;
    ASSERT_TRUE(store.Get.Placed() && store.Set.Placed()) << "no import of the calls by handle";
    const LockOutcome kept = KeepBeforeLock(kFolderWide.c_str(), false);
    ASSERT_EQ(kept.ErrorCode, 0u) << e2e::Narrow(kept.Entry);
    EXPECT_EQ(KeptValues().size(), 4u);
    const LockOutcome locked = LockFolder(kFolderWide.c_str());
    ASSERT_EQ(locked.ErrorCode, 0u) << e2e::Narrow(locked.Entry);
    // The lock reached the whole tree, the user's folder and his file in it
    // too: the administrators' now, with only what they inherit.
    EXPECT_EQ(Now(kFolder + "\\Usu\xe1rio\\dele.txt"),
              Canonical("O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1200a9;;;BU)"));
    EXPECT_EQ(Now(kFolder + "\\Usu\xe1rio"),
              Canonical("O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)"));

    bool nothingKept = true;
    const LockOutcome undone = PutBackLock(kFolderWide.c_str(), nothingKept);
    EXPECT_EQ(undone.ErrorCode, 0u) << e2e::Narrow(undone.Entry);
    EXPECT_FALSE(nothingKept);
    for (const auto& [path, descriptor] : before) EXPECT_EQ(Now(path), descriptor) << path;
    EXPECT_TRUE(KeptValues().empty());
    EXPECT_EQ(GetFileAttributesA(kFolder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY)
        << "the folder was there before the install: it stays";

    // A second rollback finds nothing to do.
    EXPECT_EQ(PutBackLock(kFolderWide.c_str(), nothingKept).ErrorCode, 0u);
    EXPECT_TRUE(nothingKept);
}

// A kept entry swapped for a second name of a file outside before the undo:
// that file keeps its owner and list, the entry is named, the rest put back.
TEST_F(LockUndo, LeavesALinkWhereAKeptEntryWasAsItIs) {
    Store store;
    ASSERT_EQ(KeepBeforeLock(kFolderWide.c_str(), false).ErrorCode, 0u);
    ASSERT_EQ(LockFolder(kFolderWide.c_str()).ErrorCode, 0u);
    const std::string entry = kFolder + "\\Usu\xe1rio\\dele.txt";
    ASSERT_TRUE(DeleteFileW(e2e::Wide(entry).c_str())) << GetLastError();
    ASSERT_TRUE(CreateHardLinkW(e2e::Wide(entry).c_str(), e2e::Wide(kOutside).c_str(), nullptr))
        << GetLastError();
    bool nothingKept = true;
    const LockOutcome undone = PutBackLock(kFolderWide.c_str(), nothingKept);
    EXPECT_EQ(undone.Found, EntryState::HardLinked);
    EXPECT_EQ(e2e::Narrow(undone.Entry), "Usu\xe1rio\\dele.txt");
    EXPECT_EQ(Now(kOutside), before[kOutside]) << "the file outside was given the kept list";
    for (const char* path : {"", "\\CaminhoTavrelin.txt", "\\Usu\xe1rio"})
        EXPECT_EQ(Now(kFolder + path), before[kFolder + path]) << path;
    EXPECT_FALSE(KeptValues().empty()) << "kept for a rollback run again";
}

// A folder the install made goes with the rollback when nothing is left in
// it; one that holds something stays, as it was before the lock.
TEST_F(LockUndo, TakesAwayTheFolderItMadeIfEmpty) {
    for (const bool leftSomething : {false, true}) {
        SCOPED_TRACE(leftSomething ? "something left in it" : "empty");
        e2e::RemoveTree(kFolder);
        ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr)) << GetLastError();
        if (leftSomething) MakeFile(kFolder + "\\deixado.txt");
        Store store;
        g_store[IdentityOf(kFolderWide)] = Canonical("O:SYD:AI(A;OICIID;0x1301bf;;;AU)");
        ASSERT_EQ(KeepBeforeLock(kFolderWide.c_str(), true).ErrorCode, 0u);
        if (leftSomething) g_store[IdentityOf(e2e::Wide(kFolder + "\\deixado.txt"))] = Canonical("O:SYD:AI");
        ASSERT_EQ(LockFolder(kFolderWide.c_str()).ErrorCode, 0u);
        bool nothingKept = true;
        EXPECT_EQ(PutBackLock(kFolderWide.c_str(), nothingKept).ErrorCode, 0u);
        EXPECT_EQ(GetFileAttributesA(kFolder.c_str()) != INVALID_FILE_ATTRIBUTES, leftSomething);
        EXPECT_TRUE(KeptValues().empty());
    }
}

// GravaCaminho /verificar reads c:\zandolir's owner and list through its
// handle and calls it locked only as /proteger leaves it: what the lock
// stores, or the same owner, list and protection written by hand; anything
// short of that is open, with its owner.
TEST_F(LockUndo, VerificarSeesTheLockAsProtegerLeavesIt) {
    Store store;
    auto look = [&] {
        HeldFolder held;
        EXPECT_EQ(held.Hold(kFolderWide.c_str(), READ_CONTROL).State, EntryState::Plain);
        return LookAtLock(held.Get());
    };
    FolderReport seen = look();
    EXPECT_EQ(seen.State, FolderState::Open);
    EXPECT_EQ(std::u16string(seen.Owner), u"S-1-5-21-1-2-3-1001") << "a user's, shown by its SID here";
    ASSERT_EQ(LockFolder(kFolderWide.c_str()).ErrorCode, 0u);
    seen = look();
    EXPECT_EQ(seen.State, FolderState::Locked);
    EXPECT_NE(seen.Owner[0], u'\0');
    const struct {
        const char* Name;
        std::string Descriptor;
        FolderState State;
    } cases[] = {
        {"the lock written by hand", "O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
         FolderState::Locked},
        {"not protected", "O:BAD:AI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
         FolderState::Open},
        {"a user's owner", "O:" + kUser + "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
         FolderState::Open},
        {"users may change it", "O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)",
         FolderState::Open},
        {"one entry more", "O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;;FA;;;WD)",
         FolderState::Open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        g_store[IdentityOf(kFolderWide)] = Canonical(c.Descriptor);
        EXPECT_EQ(look().State, c.State);
    }
    g_store.erase(IdentityOf(kFolderWide));
    seen = look();
    EXPECT_EQ(seen.State, FolderState::Unknown) << "a list that cannot be read";
    EXPECT_NE(seen.ErrorCode, 0u);
}

}  // namespace
