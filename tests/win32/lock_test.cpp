// The lock of the folder of the path files, as applied: this program's own
// import of SetNamedSecurityInfoW is pointed at a recorder, so that LockFolder
// runs whole and every owner, list and flag it asks the system to set is
// checked (Wine keeps no access list on a file to read back).
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off: the security headers need windows.h first.
#include <aclapi.h>
// clang-format on

#include <algorithm>
#include <string>
#include <vector>

#include "installer/lock.h"
#include "tests/e2e/harness.h"
#include "tests/win32/acl_text.h"
#include "tests/win32/import_patch.h"

namespace {

using SetNamedSecurityInfoWFunction = decltype(&SetNamedSecurityInfoW);

// What one call asked for.
struct Applied {
    std::string Name;  // as ASCII: the test's names are
    SECURITY_INFORMATION What;
    std::string Owner;
    std::string Group;
    std::vector<std::string> Dacl;
    bool Sacl;
};

std::vector<Applied> g_applied;
std::string g_failOn;  // the name whose call fails, with g_failure
DWORD g_failure = 0;

DWORD WINAPI RecordSecurity(LPWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION what, PSID owner,
                            PSID group, PACL dacl, PACL sacl) {
    std::string ascii = e2e::Narrow(name);
    if (type != SE_FILE_OBJECT) ascii += " (not a file object)";
    g_applied.push_back(
        {ascii, what, SidText(owner), group ? SidText(group) : "", AclEntries(dacl), sacl != nullptr});
    return ascii == g_failOn ? g_failure : ERROR_SUCCESS;
}

const std::string kFolder = "C:\\lock-test";
const std::wstring kFolderWide = e2e::Wide(kFolder);
const char* const kFiles[] = {"CaminhoTavrelin.txt", "CaminhoHemvisto.txt", "oculto.txt", "subpasta"};

// Administrators and the system may do anything, users read and run; each
// entry reaches the files (0x01) and the folders (0x02) below.
const std::vector<std::string> kLockList = {
    "allow S-1-5-32-544 0x001f01ff flags 0x03",
    "allow S-1-5-18 0x001f01ff flags 0x03",
    "allow S-1-5-32-545 0x001200a9 flags 0x03",
};
const std::string kAdministrators = "S-1-5-32-544";

class Lock : public testing::Test {
protected:
    void SetUp() override {
        e2e::RemoveTree(kFolder);
        ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr)) << GetLastError();
        for (const char* name : kFiles) {
            const std::string path = kFolder + "\\" + name;
            if (std::string(name) == "subpasta") {
                ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << GetLastError();
                continue;
            }
            UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        name[0] == 'o' ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL,
                                        nullptr));
            ASSERT_TRUE(file.Valid()) << path << ": " << GetLastError();
        }
        g_applied.clear();
        g_failOn.clear();
        g_failure = 0;
    }
};

TEST_F(Lock, OwnerProtectedListAndEveryFileAlreadyThere) {
    ImportPatch<SetNamedSecurityInfoWFunction> recorder("advapi32.dll", "SetNamedSecurityInfoW",
                                                        &RecordSecurity);
    ASSERT_TRUE(recorder.Placed()) << "no import of SetNamedSecurityInfoW in this program";
    const LockOutcome outcome = LockFolder(kFolderWide.c_str());
    EXPECT_EQ(outcome.ErrorCode, 0u);
    ASSERT_EQ(g_applied.size(), 1 + std::size(kFiles));

    // The folder first: owned by the administrators, its list protected from
    // what C:\ would pass down, and only the lock's entries.
    const Applied& folder = g_applied[0];
    EXPECT_EQ(folder.Name, kFolder);
    EXPECT_EQ(folder.What,
              static_cast<SECURITY_INFORMATION>(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                PROTECTED_DACL_SECURITY_INFORMATION));
    EXPECT_EQ(folder.Owner, kAdministrators);
    EXPECT_EQ(folder.Group, "");
    EXPECT_EQ(folder.Dacl, kLockList);
    EXPECT_FALSE(folder.Sacl);

    // Then each thing already in it, the hidden file and the folder included:
    // the administrators' too, with no entry of its own, taking the folder's.
    std::vector<std::string> covered;
    for (size_t i = 1; i < g_applied.size(); ++i) {
        const Applied& child = g_applied[i];
        SCOPED_TRACE(child.Name);
        covered.push_back(child.Name);
        EXPECT_EQ(child.What,
                  static_cast<SECURITY_INFORMATION>(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                    UNPROTECTED_DACL_SECURITY_INFORMATION));
        EXPECT_EQ(child.Owner, kAdministrators);
        EXPECT_EQ(child.Group, "");
        EXPECT_EQ(child.Dacl, std::vector<std::string>{});  // an empty list, not none
        EXPECT_FALSE(child.Sacl);
    }
    std::vector<std::string> expected;
    for (const char* name : kFiles) expected.push_back(kFolder + "\\" + name);
    std::sort(covered.begin(), covered.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(covered, expected);
}

struct Refusal {
    const char* Name;  // whose call fails
    std::string What;  // what the outcome names
};

TEST_F(Lock, StopsAtTheFirstRefusalAndNamesIt) {
    const Refusal refusals[] = {
        {"C:\\lock-test", "pasta"},
        {"C:\\lock-test\\oculto.txt", "oculto.txt"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.Name);
        g_applied.clear();
        g_failOn = refusal.Name;
        g_failure = ERROR_ACCESS_DENIED;
        ImportPatch<SetNamedSecurityInfoWFunction> recorder("advapi32.dll", "SetNamedSecurityInfoW",
                                                            &RecordSecurity);
        ASSERT_TRUE(recorder.Placed());
        const LockOutcome outcome = LockFolder(kFolderWide.c_str());
        EXPECT_EQ(outcome.ErrorCode, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(e2e::Narrow(outcome.What), refusal.What);
        // Nothing asked after the refused call.
        ASSERT_FALSE(g_applied.empty());
        EXPECT_EQ(g_applied.back().Name, refusal.Name);
    }
}

}  // namespace
