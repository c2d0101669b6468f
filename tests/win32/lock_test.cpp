// The lock of the folder of the path files, as applied: this program's own
// imports of the security calls are pointed at recorders, so that LockFolder
// runs whole and every owner, list and flag it asks the system to set, and on
// what, is checked (Wine keeps no access list on a file to read back). A call
// that Windows documents as passing the list down the tree by itself
// (SetSecurityInfo, SetNamedSecurityInfo) is recorded on everything it would
// reach, through links as well, as it is at that moment. The entries are
// real; what Wine cannot make (a link to a file that shows as one, a reparse
// point by handle) is reported through the recorded look.
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off: the security headers need windows.h first.
#include <aclapi.h>
// clang-format on

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "installer/lock.h"
#include "tests/support/acl_text.h"
#include "tests/support/files.h"
#include "tests/win32/import_patch.h"
#include "tests/win32/test_files.h"

namespace {

using SetNamedSecurityInfoWFunction = decltype(&SetNamedSecurityInfoW);
using SetSecurityInfoFunction = decltype(&SetSecurityInfo);
using SetKernelObjectSecurityFunction = decltype(&SetKernelObjectSecurity);
using GetFileInformationByHandleFunction = decltype(&GetFileInformationByHandle);
using AdjustTokenPrivilegesFunction = decltype(&AdjustTokenPrivileges);

const std::string kFolder = "C:\\lock-test";
const std::wstring kFolderWide = e2e::Wide(kFolder);
const std::string kOutside = "C:\\lock-test-outside";  // what a link in the folder points to
const char* const kFiles[] = {"CaminhoTavrelin.txt", "CaminhoHemvisto.txt", "oculto.txt", "subpasta"};

// The names the test knows, by identity: a call by handle is told by the
// object it reaches, whatever name it was opened by.
std::map<std::string, std::string> g_names;

// The name a line of GravaCaminho gives what `outcome` ended at: "pasta" for
// the folder, the entry's own name below it for an entry.
std::string Named(const LockOutcome& outcome) {
    const char16_t* name = PartName(outcome.Part, reinterpret_cast<const char16_t*>(outcome.Entry));
    return e2e::Narrow(reinterpret_cast<const wchar_t*>(name));
}

std::string NameOf(const std::string& identity) {
    auto found = g_names.find(identity);
    return found == g_names.end() ? "<unknown " + identity + ">" : found->second;
}

// What one call asked for.
struct Applied {
    std::string Name;  // what it reached, by the names above
    SECURITY_INFORMATION What;
    std::string Owner;
    std::string Group;
    std::vector<std::string> Dacl;
    bool Sacl;
    SECURITY_DESCRIPTOR_CONTROL Control = 0;  // for a whole descriptor: protected, inherited
    bool PassedDown = false;                  // reached by a call on a folder above it
};

std::vector<Applied> g_applied;
std::vector<std::string> g_steps;  // "privilege <name>" and "set <name>", in order
std::string g_failOn;              // the name whose call fails, with g_failure
DWORD g_failure = 0;

// Run once, at the first call that sets anything, before it acts: what a
// user does while the lock runs.
std::function<void()> g_meanwhile;

DWORD Record(const std::string& name, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID owner, PSID group,
             PACL dacl, PACL sacl, SECURITY_DESCRIPTOR_CONTROL control = 0) {
    if (g_meanwhile) std::exchange(g_meanwhile, nullptr)();
    const std::string shown = type == SE_FILE_OBJECT ? name : name + " (not a file object)";
    g_applied.push_back({shown, what, SidText(owner), group ? SidText(group) : "", AclEntries(dacl),
                         sacl != nullptr, control});
    g_steps.push_back("set " + shown);
    return name == g_failOn ? g_failure : ERROR_SUCCESS;
}

// What a list set on `folder` by these calls reaches below it, each object by
// the name the test knows it by: every entry, through links as well.
void RecordPassedDown(const std::string& folder, PACL dacl) {
    WIN32_FIND_DATAA found;
    UniqueFind search(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (!search.Valid()) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        g_applied.push_back(
            {NameOf(IdentityOf(path)), DACL_SECURITY_INFORMATION, "?", "", AclEntries(dacl), false, 0, true});
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RecordPassedDown(path, dacl);
    } while (FindNextFileA(search.Get(), &found));
}

// By name: the object the name leads to, followed as the system follows it.
DWORD WINAPI RecordByName(LPWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID owner, PSID group,
                          PACL dacl, PACL sacl) {
    const DWORD result = Record(NameOf(IdentityOf(e2e::Narrow(name))), type, what, owner, group, dacl, sacl);
    if (type == SE_FILE_OBJECT && (what & DACL_SECURITY_INFORMATION))
        RecordPassedDown(e2e::Narrow(name), dacl);
    return result;
}

// The path of the object that `object` is, as far as the test knows it:
// the folder under test, for a call on it.
std::string PathOf(HANDLE object) {
    return IdentityOf(object) == IdentityOf(kFolder) ? kFolder : std::string();
}

DWORD WINAPI RecordByHandle(HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID owner,
                            PSID group, PACL dacl, PACL sacl) {
    const DWORD result = Record(NameOf(IdentityOf(object)), type, what, owner, group, dacl, sacl);
    // Only the folder under test is known by its path here; below it the
    // list passes down as from any folder.
    if (type == SE_FILE_OBJECT && (what & DACL_SECURITY_INFORMATION))
        if (const std::string path = PathOf(object); !path.empty()) RecordPassedDown(path, dacl);
    return result;
}

// Through a handle, a whole descriptor, which reaches that one object.
BOOL WINAPI RecordByKernelObject(HANDLE object, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor) {
    PSID owner = nullptr, group = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    (void)GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);  // none: "?" is recorded
    (void)GetSecurityDescriptorGroup(descriptor, &group, &defaulted);
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present) dacl = nullptr;
    (void)GetSecurityDescriptorControl(descriptor, &control, &revision);
    const DWORD result = Record(NameOf(IdentityOf(object)), SE_FILE_OBJECT, what, owner, group, dacl, nullptr,
                                control & (SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED));
    if (result) SetLastError(result);
    return result == ERROR_SUCCESS;
}

AdjustTokenPrivilegesFunction g_realAdjust = nullptr;
GetFileInformationByHandleFunction g_realInformation = nullptr;

BOOL WINAPI RecordPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES privileges, DWORD length,
                             PTOKEN_PRIVILEGES previous, PDWORD returned) {
    for (DWORD i = 0; privileges && i < privileges->PrivilegeCount; ++i) {
        wchar_t name[64];
        DWORD size = 64;
        LUID luid = privileges->Privileges[i].Luid;
        const bool enabled = privileges->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED;
        g_steps.push_back(std::string(enabled ? "enable " : "disable ") +
                          (LookupPrivilegeNameW(nullptr, &luid, name, &size) ? e2e::Narrow(name) : "?"));
    }
    return g_realAdjust(token, disableAll, privileges, length, previous, returned);
}

// The look through a handle, with what Wine cannot show made up for one name.
std::string g_lookedAt;       // that name
DWORD g_addedAttributes = 0;  // attributes it shows besides its own
DWORD g_links = 0;            // its number of names, when not 0

BOOL WINAPI ReportedInformation(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    if (!g_realInformation(file, information)) return FALSE;
    if (NameOf(IdentityOf(*information)) == g_lookedAt) {
        information->dwFileAttributes |= g_addedAttributes;
        if (g_links) information->nNumberOfLinks = g_links;
    }
    return TRUE;
}

// Every security call recorded, for as long as it lives.
struct Recorders {
    ImportPatch<SetNamedSecurityInfoWFunction> ByName{"advapi32.dll", "SetNamedSecurityInfoW", &RecordByName};
    ImportPatch<SetSecurityInfoFunction> ByHandle{"advapi32.dll", "SetSecurityInfo", &RecordByHandle};
    ImportPatch<SetKernelObjectSecurityFunction> ByKernelObject{"advapi32.dll", "SetKernelObjectSecurity",
                                                                &RecordByKernelObject};
    bool AnyPlaced() const { return ByName.Placed() || ByHandle.Placed() || ByKernelObject.Placed(); }
};

// Administrators and the system may do anything, users read and run; each
// entry reaches the files (0x01) and the folders (0x02) below.
const std::vector<std::string> kLockList = {
    "allow S-1-5-32-544 0x001f01ff flags 0x03",
    "allow S-1-5-18 0x001f01ff flags 0x03",
    "allow S-1-5-32-545 0x001200a9 flags 0x03",
};
// What a file below inherits of it: the same entries, marked inherited (0x10).
const std::vector<std::string> kFileList = {
    "allow S-1-5-32-544 0x001f01ff flags 0x10",
    "allow S-1-5-18 0x001f01ff flags 0x10",
    "allow S-1-5-32-545 0x001200a9 flags 0x10",
};
// What a folder below inherits: marked inherited, and passed on below it.
const std::vector<std::string> kFolderList = {
    "allow S-1-5-32-544 0x001f01ff flags 0x13",
    "allow S-1-5-18 0x001f01ff flags 0x13",
    "allow S-1-5-32-545 0x001200a9 flags 0x13",
};
// The tree below the top level: a user's folder, a file of his in it, and a
// folder and a file deeper still.
const char* const kNested[] = {"subpasta\\dentro.txt", "subpasta\\interna", "subpasta\\interna\\fundo.txt"};
const char* const kFolders[] = {"subpasta", "subpasta\\interna"};
const std::string kAdministrators = "S-1-5-32-544";

void MakeFile(const std::string& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr));
    ASSERT_TRUE(file.Valid()) << path << ": " << GetLastError();
}

class Lock : public testing::Test {
protected:
    void SetUp() override {
        RemoveLinks();
        e2e::RemoveTree(kFolder);
        e2e::RemoveTree(kOutside);
        ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr)) << GetLastError();
        ASSERT_TRUE(CreateDirectoryA(kOutside.c_str(), nullptr)) << GetLastError();
        MakeFile(kOutside + "\\sistema.txt");
        for (const char* name : kFiles) {
            const std::string path = kFolder + "\\" + name;
            if (std::string(name) == "subpasta") {
                ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << GetLastError();
                MakeFile(path + "\\dentro.txt");
                ASSERT_TRUE(CreateDirectoryA((path + "\\interna").c_str(), nullptr)) << GetLastError();
                MakeFile(path + "\\interna\\fundo.txt");
                continue;
            }
            MakeFile(path, name[0] == 'o' ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL);
        }
        g_applied.clear();
        g_steps.clear();
        g_failOn.clear();
        g_failure = 0;
        g_lookedAt.clear();
        g_addedAttributes = 0;
        g_links = 0;
        g_meanwhile = nullptr;
        Name(kFolder, "pasta");
        Name(kOutside, "fora");
        Name(kOutside + "\\sistema.txt", "fora\\sistema.txt");
        for (const char* name : kFiles) Name(kFolder + "\\" + name, name);
        for (const char* name : kNested) Name(kFolder + "\\" + name, name);
    }
    void TearDown() override {
        RemoveLinks();
        e2e::RemoveTree(kFolder);
        e2e::RemoveTree(kOutside);
    }
    static void Name(const std::string& path, const std::string& name) { g_names[IdentityOf(path)] = name; }
    // A link is removed before the trees, whose removal would follow it.
    static void RemoveLinks() {
        for (const char* link : {"\\juncao", "\\subpasta\\juncao", "\\subpasta\\interna"}) {
            const DWORD attributes = GetFileAttributesA((kFolder + link).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveUnixLink(kFolder + link);
        }
    }
};

TEST_F(Lock, OwnerProtectedListAndEveryEntryOfTheTreeThroughItsOwnHandle) {
    Recorders recorders;
    ASSERT_TRUE(recorders.AnyPlaced()) << "no import of a security call in this program";
    const LockOutcome outcome = LockFolder(kFolderWide.c_str());
    EXPECT_EQ(outcome.ErrorCode, 0u);
    ASSERT_FALSE(g_applied.empty());
    // Nothing passed down by a call on a folder: a link made meanwhile would
    // have it too.
    for (const Applied& applied : g_applied) EXPECT_FALSE(applied.PassedDown) << applied.Name;

    // The folder first: owned by the administrators, its list protected from
    // what C:\ would pass down, and only the lock's entries.
    const Applied& folder = g_applied[0];
    EXPECT_EQ(folder.Name, "pasta");
    EXPECT_EQ(folder.What,
              static_cast<SECURITY_INFORMATION>(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION));
    EXPECT_EQ(folder.Control, SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED);
    EXPECT_EQ(folder.Owner, kAdministrators);
    EXPECT_EQ(folder.Group, "");
    EXPECT_EQ(folder.Dacl, kLockList);
    EXPECT_FALSE(folder.Sacl);

    // Then each thing in its tree, the hidden file, the user's folder and
    // what is deep in it included: the administrators' too, with only what
    // it inherits, each after the folder it is in.
    std::vector<std::string> covered;
    for (size_t i = 1; i < g_applied.size(); ++i) {
        const Applied& entry = g_applied[i];
        SCOPED_TRACE(entry.Name);
        covered.push_back(entry.Name);
        const bool isFolder =
            std::find(std::begin(kFolders), std::end(kFolders), entry.Name) != std::end(kFolders);
        EXPECT_EQ(entry.What,
                  static_cast<SECURITY_INFORMATION>(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION));
        EXPECT_EQ(entry.Control, SE_DACL_AUTO_INHERITED);
        EXPECT_EQ(entry.Owner, kAdministrators);
        EXPECT_EQ(entry.Group, "");
        EXPECT_EQ(entry.Dacl, isFolder ? kFolderList : kFileList);
        EXPECT_FALSE(entry.Sacl);
        const size_t cut = entry.Name.rfind('\\');
        if (cut != std::string::npos) {
            EXPECT_NE(std::find(covered.begin(), covered.end(), entry.Name.substr(0, cut)), covered.end())
                << "set before the folder it is in";
        }
    }
    std::vector<std::string> expected(std::begin(kFiles), std::end(kFiles));
    expected.insert(expected.end(), std::begin(kNested), std::end(kNested));
    std::sort(covered.begin(), covered.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(covered, expected);
}

// A user swaps an entry deep in the tree for a link to something outside
// once the lock has begun, after the look at the whole tree: what is outside
// gets neither the lock's owner nor its list, and the entry is refused by
// its name.
TEST_F(Lock, ALinkMadeWhileItRunsGetsNothing) {
    struct Case {
        const char* Name;
        const char* Entry;
        EntryState Found;
    } cases[] = {
        {"a second name of a file outside, for a file", "subpasta\\dentro.txt", EntryState::HardLinked},
        {"a link to a folder outside, for a folder", "subpasta\\interna", EntryState::Link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        const std::string path = kFolder + "\\" + c.Entry;
        g_meanwhile = [&] {
            if (c.Found == EntryState::HardLinked) {
                EXPECT_TRUE(DeleteFileA(path.c_str())) << GetLastError();
                EXPECT_TRUE(CreateHardLinkA(path.c_str(), (kOutside + "\\sistema.txt").c_str(), nullptr))
                    << GetLastError();
            } else {
                e2e::RemoveTree(path);
                EXPECT_TRUE(MakeUnixLink(kOutside, path)) << "no Unix link under this system";
            }
        };
        const LockOutcome outcome = [&] {
            Recorders recorders;
            EXPECT_TRUE(recorders.AnyPlaced());
            return LockFolder(kFolderWide.c_str());
        }();
        EXPECT_FALSE(g_meanwhile) << "the lock set nothing";
        for (const Applied& applied : g_applied)
            EXPECT_NE(applied.Name.rfind("fora", 0), 0u) << applied.Name << " is outside, and was set";
        EXPECT_EQ(outcome.Found, c.Found);
        EXPECT_EQ(Named(outcome), c.Entry);
        RemoveLinks();
    }
}

// A user may have taken the administrators' rights off his own file: the
// privileges that take a file whatever its list says are on before the lock
// sets anything.
TEST_F(Lock, TakesItsPrivilegesBeforeItSetsAnything) {
    ImportPatch<AdjustTokenPrivilegesFunction> privileges("advapi32.dll", "AdjustTokenPrivileges",
                                                          &RecordPrivileges);
    ASSERT_TRUE(privileges.Placed()) << "no import of AdjustTokenPrivileges in this program";
    g_realAdjust = privileges.Real();
    Recorders recorders;
    EXPECT_EQ(LockFolder(kFolderWide.c_str()).ErrorCode, 0u);
    const auto firstSet = std::find_if(g_steps.begin(), g_steps.end(),
                                       [](const std::string& step) { return step.rfind("set ", 0) == 0; });
    const std::vector<std::string> before(g_steps.begin(), firstSet);
    for (const char* privilege : {"SeTakeOwnershipPrivilege", "SeRestorePrivilege", "SeBackupPrivilege"})
        EXPECT_NE(std::find(before.begin(), before.end(), std::string("enable ") + privilege), before.end())
            << privilege;
}

// The recorder knows each entry by the name the outcome gives it.
TEST_F(Lock, StopsAtTheFirstRefusalAndNamesIt) {
    for (const char* refused : {"pasta", "oculto.txt"}) {
        SCOPED_TRACE(refused);
        g_applied.clear();
        g_failOn = refused;
        g_failure = ERROR_ACCESS_DENIED;
        Recorders recorders;
        ASSERT_TRUE(recorders.AnyPlaced());
        const LockOutcome outcome = LockFolder(kFolderWide.c_str());
        EXPECT_EQ(outcome.ErrorCode, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(Named(outcome), refused);
        // Nothing asked after the refused call.
        ASSERT_FALSE(g_applied.empty());
        EXPECT_EQ(g_applied.back().Name, refused);
    }
}

// A link in the folder, or anywhere in its tree, where the list spreads:
// the folder it points to keeps its owner and its list, and nothing at all
// is changed. Under Wine a Unix link to a folder shows as a reparse point by
// name, as a junction does on Windows.
TEST_F(Lock, ALinkToAFolderLeavesThatFolderAndEverythingAsItWas) {
    for (const char* link : {"juncao", "subpasta\\juncao"}) {
        SCOPED_TRACE(link);
        const std::string path = kFolder + "\\" + link;
        ASSERT_TRUE(MakeUnixLink(kOutside, path)) << "no Unix link under this system";
        g_applied.clear();
        const LockOutcome outcome = [&] {
            Recorders recorders;
            EXPECT_TRUE(recorders.AnyPlaced());
            return LockFolder(kFolderWide.c_str());
        }();
        EXPECT_NE(outcome.ErrorCode, 0u);
        for (const Applied& applied : g_applied) {
            EXPECT_NE(applied.Name.rfind("fora", 0), 0u) << "the folder the link points to was changed";
        }
        EXPECT_TRUE(g_applied.empty()) << g_applied.size() << " changed, the first " << g_applied[0].Name;
        ASSERT_TRUE(RemoveUnixLink(path));
    }
}

// The same for what only the look through a handle shows, as Windows shows
// it and Wine cannot (a link to a file, a junction by handle), and for a
// real second name of a file outside, which Wine shows: refused before any
// change, the entry named (as the recorder names it), what it is told.
TEST_F(Lock, RefusesALinkOrAFileWithTwoNamesBeforeAnyChange) {
    struct Case {
        const char* Name;
        const char* Entry;
        DWORD Attributes;
        DWORD Links;
        EntryState Found;
    } cases[] = {
        {"a link to a file", "CaminhoTavrelin.txt", FILE_ATTRIBUTE_REPARSE_POINT, 0, EntryState::Link},
        {"a file with two names", "CaminhoHemvisto.txt", 0, 2, EntryState::HardLinked},
        {"deeper in the tree", "subpasta\\dentro.txt", 0, 3, EntryState::HardLinked},
        {"the folder itself", "pasta", FILE_ATTRIBUTE_REPARSE_POINT, 0, EntryState::Link},
    };
    Name(kFolder + "\\subpasta\\dentro.txt", "subpasta\\dentro.txt");
    ImportPatch<GetFileInformationByHandleFunction> look("kernel32.dll", "GetFileInformationByHandle",
                                                         &ReportedInformation);
    ASSERT_TRUE(look.Placed()) << "no import of GetFileInformationByHandle in this program";
    g_realInformation = look.Real();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        g_applied.clear();
        g_lookedAt = c.Entry;
        g_addedAttributes = c.Attributes;
        g_links = c.Links;
        Recorders recorders;
        const LockOutcome outcome = LockFolder(kFolderWide.c_str());
        EXPECT_NE(outcome.ErrorCode, 0u);
        EXPECT_EQ(outcome.Found, c.Found);
        EXPECT_EQ(Named(outcome), c.Entry);
        EXPECT_TRUE(g_applied.empty()) << g_applied.size() << " changed, the first " << g_applied[0].Name;
    }
    g_lookedAt.clear();

    // A real second name, of a file outside.
    ASSERT_TRUE(
        CreateHardLinkA((kFolder + "\\segundo.txt").c_str(), (kOutside + "\\sistema.txt").c_str(), nullptr))
        << GetLastError();
    g_applied.clear();
    Recorders recorders;
    const LockOutcome outcome = LockFolder(kFolderWide.c_str());
    EXPECT_EQ(outcome.Found, EntryState::HardLinked);
    EXPECT_EQ(Named(outcome), "segundo.txt");
    EXPECT_TRUE(g_applied.empty());
}

// What GravaCaminho's write, keep and rollback make of a name before they
// touch it, opened and looked at as they do it (HeldFolder::Open: the name in
// the held folder, its handle, the folder's listing): real entries where Wine
// shows them, and what only Windows shows (a link to a file, a junction by
// handle) through the recorded look.
TEST_F(Lock, EachEntryIsToldForWhatItIsWithoutFollowingIt) {
    ASSERT_TRUE(
        CreateHardLinkA((kFolder + "\\segundo.txt").c_str(), (kOutside + "\\sistema.txt").c_str(), nullptr))
        << GetLastError();
    ASSERT_TRUE(MakeUnixLink(kOutside, kFolder + "\\juncao")) << "no Unix link under this system";
    ImportPatch<GetFileInformationByHandleFunction> look("kernel32.dll", "GetFileInformationByHandle",
                                                         &ReportedInformation);
    ASSERT_TRUE(look.Placed());
    g_realInformation = look.Real();
    struct Case {
        const char* Name;
        const char* Entry;
        DWORD Attributes;  // reported besides its own
        DWORD Links;       // reported, when not 0
        EntryState State;
    } cases[] = {
        {"missing", "nenhum.txt", 0, 0, EntryState::Missing},
        {"a file", "CaminhoTavrelin.txt", 0, 0, EntryState::Plain},
        {"a folder", "subpasta", 0, 0, EntryState::Plain},
        {"a second name of a file outside", "segundo.txt", 0, 0, EntryState::HardLinked},
        {"a link to a folder", "juncao", 0, 0, EntryState::Link},
        {"a link to a file, as Windows shows it", "CaminhoTavrelin.txt", FILE_ATTRIBUTE_REPARSE_POINT, 0,
         EntryState::Link},
        {"a file with two names, as reported", "CaminhoHemvisto.txt", 0, 2, EntryState::HardLinked},
        {"a folder reports its names, which are no links", "subpasta", 0, 3, EntryState::Plain},
    };
    HeldFolder folder;
    ASSERT_EQ(folder.Hold(kFolderWide.c_str()).State, EntryState::Plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        g_lookedAt = c.Attributes || c.Links ? c.Entry : "";
        g_addedAttributes = c.Attributes;
        g_links = c.Links;
        const EntryCheck check =
            folder.Open(e2e::Wide(c.Entry).c_str(), 0, kShareAllButDeletion | FILE_SHARE_DELETE).Check;
        EXPECT_EQ(static_cast<int>(check.State), static_cast<int>(c.State)) << check.ErrorCode;
    }
    g_lookedAt.clear();
}

}  // namespace
