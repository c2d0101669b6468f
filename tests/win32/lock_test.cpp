// The lock of the folder of the path files, run in this program on a folder
// of its own. The ntdll calls it finds with GetProcAddress are reached
// through this program's import of GetProcAddress: making a folder is
// recorded with the owner and list given at its creation (Wine keeps none to
// read back), and a move can be refused as Windows refuses one while a file
// in the folder is open (Wine moves it all the same). Reading a folder's
// owner and list back (GetKernelObjectSecurity) answers what the lock gave
// the folder it made, as Windows would.
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off: the security headers need windows.h first.
#include <sddl.h>
#include <winternl.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "installer/acts.h"
#include "installer/command.h"
#include "installer/kept_copies.h"
#include "installer/lock.h"
#include "installer/lock_security.h"
#include "installer/lock_undo.h"
#include "installer/report.h"
#include "installer/report_act.h"
#include "profiles/profiles.h"
#include "tests/support/acl_text.h"
#include "tests/support/files.h"
#include "tests/win32/import_patch.h"
#include "tests/win32/lock_test_folder.h"
#include "tests/win32/test_files.h"

namespace {

using GetProcAddressFunction = decltype(&GetProcAddress);
using GetKernelObjectSecurityFunction = decltype(&GetKernelObjectSecurity);
using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                          PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtSetInformationFileCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                                  FILE_INFORMATION_CLASS);

const std::string kFolder = "C:\\lock-test";
const std::wstring kFolderWide = support::Wide(kFolder);
const std::string kOutside = "C:\\lock-test-outside";  // what a link in the folder points to
const std::string kOld = "C:\\velho\\Tavrelin.exe\r\n";

// A folder made through NtCreateFile, with what was given at its creation.
struct Made {
    std::string Name;
    std::string Owner;
    std::vector<std::string> Dacl;
    SECURITY_DESCRIPTOR_CONTROL Control = 0;
    std::string Descriptor;  // its text, for the answer of GetKernelObjectSecurity
};
std::vector<Made> g_made;
// What the folder of each identity has, once the lock made it: as Windows keeps it.
std::map<std::string, std::string> g_kept;
// The renames refused, by the name asked for ("" none); and those asked.
std::string g_refuseRenameTo;
std::string g_takenRenameTo;      // a prefix of names that are taken
std::string g_sparedFromRefusal;  // the identity whose renames go through all the same
std::vector<std::string> g_renamedTo;
// Run once, just before the first rename to this name: a user taking the
// name while it is free between two moves.
std::string g_takeNameBefore;
void (*g_takeName)() = nullptr;
// "enable <privilege>" and "open <name>", in order.
std::vector<std::string> g_steps;
// The names opened following what they are (no FILE_OPEN_REPARSE_POINT).
std::vector<std::string> g_followed;

NtCreateFileCall g_realCreate = nullptr;
NtSetInformationFileCall g_realSet = nullptr;
GetProcAddressFunction g_realGetProcAddress = nullptr;

std::string NameOf(const UNICODE_STRING* name) {
    return name ? support::Narrow(std::wstring(name->Buffer, name->Length / sizeof(wchar_t))) : "";
}

// What Windows gives a file made with an owner and no list in a folder of
// the lock's: the entries its folder passes down to files, each marked
// inherited alone (the folder's as the lock made it; "" for another).
std::string InheritedFrom(HANDLE folder, const std::string& owner) {
    auto found = g_kept.find(IdentityOf(folder));
    PSECURITY_DESCRIPTOR parent = nullptr;
    if (found == g_kept.end() || !ConvertStringSecurityDescriptorToSecurityDescriptorA(
                                     found->second.c_str(), SDDL_REVISION_1, &parent, nullptr))
        return "";
    UniqueLocal freed(parent);
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    if (!GetSecurityDescriptorDacl(parent, &present, &dacl, &defaulted) || !present || !dacl) return "";
    std::string text = "O:" + owner + "D:";
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* entry = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&entry)) ||
            !(entry->Header.AceFlags & OBJECT_INHERIT_ACE))
            continue;
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%lx", static_cast<unsigned long>(entry->Mask));
        text += "(A;ID;" + std::string(mask) + ";;;" + SidText(&entry->SidStart) + ")";
    }
    return text;
}

NTSTATUS NTAPI RecordingCreate(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES object,
                               PIO_STATUS_BLOCK status, PLARGE_INTEGER size, ULONG attributes, ULONG share,
                               ULONG disposition, ULONG options, PVOID extended, ULONG extendedLength) {
    g_steps.push_back("open " + NameOf(object->ObjectName));
    if (!(options & FILE_OPEN_REPARSE_POINT)) g_followed.push_back(NameOf(object->ObjectName));
    const NTSTATUS result = g_realCreate(handle, access, object, status, size, attributes, share, disposition,
                                         options, extended, extendedLength);
    // Every folder made, and every file made with an owner and list of its own.
    if (result >= 0 && disposition == FILE_CREATE &&
        ((options & FILE_DIRECTORY_FILE) || object->SecurityDescriptor)) {
        Made made;
        made.Name = NameOf(object->ObjectName);
        if (auto* descriptor = static_cast<PSECURITY_DESCRIPTOR>(object->SecurityDescriptor)) {
            PSID owner = nullptr;
            PACL dacl = nullptr;
            BOOL present = FALSE, defaulted = FALSE;
            DWORD revision = 0;
            (void)GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);  // none: "?"
            if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present)
                dacl = nullptr;
            (void)GetSecurityDescriptorControl(descriptor, &made.Control, &revision);
            made.Owner = owner ? SidText(owner) : "?";
            made.Dacl = AclEntries(dacl);
            char* text = nullptr;
            if (ConvertSecurityDescriptorToStringSecurityDescriptorA(
                    descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                    &text, nullptr)) {
                made.Descriptor = text;
                LocalFree(text);
            }
            // An owner alone: the list as Windows would build it from the folder's.
            const std::string inherited = dacl ? "" : InheritedFrom(object->RootDirectory, made.Owner);
            g_kept[IdentityOf(*handle)] = inherited.empty() ? made.Descriptor : inherited;
        }
        g_made.push_back(made);
    }
    return result;
}

NTSTATUS NTAPI RefusingSet(HANDLE file, PIO_STATUS_BLOCK status, PVOID information, ULONG length,
                           FILE_INFORMATION_CLASS kind) {
    if (kind == static_cast<FILE_INFORMATION_CLASS>(10)) {  // FileRenameInformation
        // FILE_RENAME_INFORMATION: a BOOLEAN (in a ULONG's room), the root, the name's length, the name.
        const auto* bytes = static_cast<const BYTE*>(information);
        ULONG nameLength = 0;
        std::memcpy(&nameLength, bytes + 2 * sizeof(void*), sizeof nameLength);
        const std::string to = support::Narrow(std::wstring(
            reinterpret_cast<const wchar_t*>(bytes + 2 * sizeof(void*) + sizeof(ULONG)), nameLength / 2));
        g_renamedTo.push_back(to);
        if (to == g_takeNameBefore && g_takeName) std::exchange(g_takeName, nullptr)();
        if (!g_takenRenameTo.empty() && to.rfind(g_takenRenameTo, 0) == 0)
            return static_cast<NTSTATUS>(0xC0000035);  // STATUS_OBJECT_NAME_COLLISION
        // A name that ends in '-' refuses every name it begins; any other, itself.
        const bool prefix = !g_refuseRenameTo.empty() && g_refuseRenameTo.back() == '-';
        if ((prefix ? to.rfind(g_refuseRenameTo, 0) == 0 : to == g_refuseRenameTo) &&
            IdentityOf(file) != g_sparedFromRefusal)
            return static_cast<NTSTATUS>(0xC0000022);  // STATUS_ACCESS_DENIED, as Windows says it
    }
    return g_realSet(file, status, information, length, kind);
}

FARPROC WINAPI StandInFor(HMODULE module, LPCSTR name) {
    const FARPROC real = g_realGetProcAddress(module, name);
    if (reinterpret_cast<ULONG_PTR>(name) < 0x10000 || !real) return real;
    if (!std::strcmp(name, "NtCreateFile")) {
        g_realCreate = reinterpret_cast<NtCreateFileCall>(reinterpret_cast<void*>(real));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RecordingCreate));
    }
    if (!std::strcmp(name, "NtSetInformationFile")) {
        g_realSet = reinterpret_cast<NtSetInformationFileCall>(reinterpret_cast<void*>(real));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RefusingSet));
    }
    return real;
}

// What Windows keeps of a folder the lock made; other objects as Wine has them.
GetKernelObjectSecurityFunction g_realGetSecurity = nullptr;
BOOL WINAPI KeptSecurity(HANDLE object, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor,
                         DWORD size, LPDWORD needed) {
    auto found = g_kept.find(IdentityOf(object));
    if (found == g_kept.end()) return g_realGetSecurity(object, what, descriptor, size, needed);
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

struct Seams {
    ImportPatch<GetProcAddressFunction> Ntdll{"kernel32.dll", "GetProcAddress", &StandInFor};
    ImportPatch<GetKernelObjectSecurityFunction> Security{"advapi32.dll", "GetKernelObjectSecurity",
                                                          &KeptSecurity};
    Seams() {
        g_realGetProcAddress = Ntdll.Real();
        g_realGetSecurity = Security.Real();
    }
    bool Placed() const { return Ntdll.Placed() && Security.Placed(); }
};

// Administrators and the system may do anything, users read and run; each
// entry reaches the files (0x01) and the folders (0x02) below.
const std::vector<std::string> kLockList = {
    "allow S-1-5-32-544 0x001f01ff flags 0x03",
    "allow S-1-5-18 0x001f01ff flags 0x03",
    "allow S-1-5-32-545 0x001200a9 flags 0x03",
};
const std::string kAdministrators = "S-1-5-32-544";

void MakeFile(const std::string& path, const std::string& bytes = "", DWORD attributes = 0) {
    ASSERT_TRUE(support::WriteBytes(path, bytes)) << path;
    if (attributes) {
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << GetLastError();
    }
}

// The names beside the folder that the lock gives: the new one, the old one aside.
const LockTestFolder kTestFolder(kFolder, kOutside);
std::vector<std::string> Beside() { return kTestFolder.Beside(); }

void RemoveAll() { kTestFolder.RemoveAll(); }

// A user's folder: two path files (one hidden, one read-only), a file of his,
// a folder of his with a file in it.
class Lock : public testing::Test {
protected:
    void SetUp() override {
        RemoveAll();  // and the records: none may be there
        ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr)) << GetLastError();
        ASSERT_TRUE(CreateDirectoryA(kOutside.c_str(), nullptr)) << GetLastError();
        MakeFile(kOutside + "\\sistema.txt", "sistema");
        MakeFile(kFolder + "\\CaminhoTavrelin.txt", kOld, FILE_ATTRIBUTE_HIDDEN);
        MakeFile(kFolder + "\\CaminhoHemvisto.txt", "C:\\h.exe\r\n", FILE_ATTRIBUTE_READONLY);
        MakeFile(kFolder + "\\dele.txt", "dele");
        ASSERT_TRUE(CreateDirectoryA((kFolder + "\\subpasta").c_str(), nullptr));
        MakeFile(kFolder + "\\subpasta\\dentro.txt", "dentro");
        g_made.clear();
        g_kept.clear();
        g_refuseRenameTo.clear();
        g_takenRenameTo.clear();
        g_sparedFromRefusal.clear();
        g_renamedTo.clear();
        g_takeName = nullptr;
        g_steps.clear();
        g_followed.clear();
        before = IdentityOf(kFolder);
    }
    void TearDown() override { RemoveAll(); }
    // The folder as the user had it, at its name, and nothing beside it.
    void ExpectAsItWas() {
        EXPECT_EQ(IdentityOf(kFolder), before);
        EXPECT_EQ(NamesIn(kFolder), (std::vector<std::string>{"CaminhoHemvisto.txt", "CaminhoTavrelin.txt",
                                                              "dele.txt", "subpasta"}));
        EXPECT_EQ(support::ReadBytes(kFolder + "\\CaminhoTavrelin.txt"), kOld);
        EXPECT_EQ(Beside(), std::vector<std::string>{}) << "something the lock made is left";
        EXPECT_EQ(NamesIn(kOutside), std::vector<std::string>{"sistema.txt"});
        EXPECT_EQ(support::ReadBytes(kOutside + "\\sistema.txt"), "sistema");
    }
    std::string before;
};

// The lock's security is given to each folder it makes, at its making: the
// administrators' as owner, the lock's list, protected from what C:\ passes down.
void ExpectLockSecurity(const Made& made) {
    SCOPED_TRACE(made.Name);
    EXPECT_EQ(made.Owner, kAdministrators);
    EXPECT_EQ(made.Dacl, kLockList);
    EXPECT_EQ(made.Control & SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

TEST_F(Lock, AMissingFolderIsMadeNewWithTheLocksSecurity) {
    RemoveAll();
    Seams seams;
    ASSERT_TRUE(seams.Placed()) << "no import of GetProcAddress or GetKernelObjectSecurity in this program";
    const LockOutcome outcome = LockFolder(kFolderWide.c_str());
    EXPECT_EQ(outcome.ErrorCode, 0u) << static_cast<int>(outcome.Step);
    EXPECT_EQ(outcome.End, Ending::Done);
    ASSERT_EQ(g_made.size(), 1u);
    EXPECT_EQ(g_made[0].Name, "lock-test");
    ExpectLockSecurity(g_made[0]);
    EXPECT_EQ(g_kept.count(IdentityOf(kFolder)), 1u) << "the folder at the name is not the one made";
    EXPECT_EQ(NamesIn(kFolder), std::vector<std::string>{});
    EXPECT_EQ(Beside(), std::vector<std::string>{});
}

// A user's folder, and handles he opened before the lock on it and on a path
// file: the lock makes a new folder with copies of the path files only, and
// swaps it in; the old folder, with all it held, goes aside, and the old
// handles reach only that.
TEST_F(Lock, AUsersFolderIsSwappedForOneTheLockMade) {
    UniqueFile folderHandle(CreateFileA(kFolder.c_str(), READ_CONTROL | WRITE_DAC | FILE_LIST_DIRECTORY,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(folderHandle.Valid()) << GetLastError();
    UniqueFile fileHandle(CreateFileA((kFolder + "\\CaminhoTavrelin.txt").c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(fileHandle.Valid()) << GetLastError();
    const std::string pathFileBefore = IdentityOf(kFolder + "\\CaminhoTavrelin.txt");
    Seams seams;
    ASSERT_TRUE(seams.Placed());
    const LockOutcome outcome = LockFolder(kFolderWide.c_str());
    ASSERT_EQ(outcome.ErrorCode, 0u) << static_cast<int>(outcome.Step) << " "
                                     << support::Narrow(outcome.What);
    EXPECT_EQ(outcome.End, Ending::Swapped);
    // What it carried over, each with its line 1, for the line to name.
    EXPECT_EQ(outcome.Carried, 1u << static_cast<int>(ProfileId::LaunchTavrelin) |
                                   1u << static_cast<int>(ProfileId::LaunchHemvisto));
    EXPECT_STREQ(outcome.CarriedLine[static_cast<int>(ProfileId::LaunchTavrelin)], "C:\\velho\\Tavrelin.exe");
    EXPECT_STREQ(outcome.CarriedLine[static_cast<int>(ProfileId::LaunchHemvisto)], "C:\\h.exe");

    // Aside, under a name that says what it is, as it was.
    const std::string aside = support::Narrow(outcome.Aside);
    EXPECT_EQ(aside.rfind("C:\\lock-test-antes-da-protecao-", 0), 0u) << aside;
    EXPECT_EQ(IdentityOf(aside), before);
    EXPECT_EQ(NamesIn(aside), (std::vector<std::string>{"CaminhoHemvisto.txt", "CaminhoTavrelin.txt",
                                                        "dele.txt", "subpasta"}));
    EXPECT_EQ(Beside(), std::vector<std::string>{aside.substr(3)}) << "the new folder's own name is left";

    // The new one: made with the lock's security, holding copies of the path
    // files only, with their bytes and attributes, each made with the
    // administrators' owner and no list of its own: it takes the folder's.
    ASSERT_EQ(g_made.size(), 3u);
    EXPECT_EQ(g_made[0].Name.rfind("lock-test-nova-", 0), 0u) << g_made[0].Name;
    ExpectLockSecurity(g_made[0]);
    for (size_t i = 1; i < g_made.size(); ++i) {
        EXPECT_EQ(g_made[i].Descriptor, "O:BA") << g_made[i].Name;
    }
    EXPECT_EQ(g_kept.count(IdentityOf(kFolder)), 1u) << "the folder at the name is not the one made";
    EXPECT_EQ(NamesIn(kFolder), (std::vector<std::string>{"CaminhoHemvisto.txt", "CaminhoTavrelin.txt"}));
    EXPECT_EQ(support::ReadBytes(kFolder + "\\CaminhoTavrelin.txt"), kOld);
    EXPECT_EQ(support::ReadBytes(kFolder + "\\CaminhoHemvisto.txt"), "C:\\h.exe\r\n");
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    EXPECT_EQ(GetFileAttributesA((kFolder + "\\CaminhoTavrelin.txt").c_str()) & kept, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributesA((kFolder + "\\CaminhoHemvisto.txt").c_str()) & kept,
              FILE_ATTRIBUTE_READONLY);

    // The handles opened before reach nothing in place.
    EXPECT_NE(IdentityOf(folderHandle.Get()), IdentityOf(kFolder));
    EXPECT_NE(IdentityOf(fileHandle.Get()), IdentityOf(kFolder + "\\CaminhoTavrelin.txt"));
    EXPECT_EQ(IdentityOf(fileHandle.Get()), pathFileBefore);
    const std::string bad = "C:\\mau\\Tavrelin.exe\r\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(fileHandle.Get(), bad.data(), static_cast<DWORD>(bad.size()), &written, nullptr));
    EXPECT_EQ(support::ReadBytes(kFolder + "\\CaminhoTavrelin.txt"), kOld);
}

// A folder the last lock made, still as it left it, is left in place: a
// second lock makes nothing and moves nothing. Not when the record names
// another folder, nor when its owner or list are no longer the lock's.
TEST_F(Lock, AFolderTheLockMadeIsLeftInPlace) {
    Seams seams;
    ASSERT_EQ(LockFolder(kFolderWide.c_str()).ErrorCode, 0u);
    const std::string locked = IdentityOf(kFolder);
    const std::vector<std::string> beside = Beside();
    g_made.clear();
    const LockOutcome again = LockFolder(kFolderWide.c_str());
    EXPECT_EQ(again.ErrorCode, 0u);
    EXPECT_EQ(again.End, Ending::LeftInPlace);
    EXPECT_TRUE(g_made.empty());
    EXPECT_EQ(IdentityOf(kFolder), locked);
    EXPECT_EQ(Beside(), beside);

    // Users given the right to change it: swapped again.
    g_kept[locked] = "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)";
    const LockOutcome changed = LockFolder(kFolderWide.c_str());
    EXPECT_EQ(changed.ErrorCode, 0u);
    EXPECT_EQ(changed.End, Ending::Swapped);
    EXPECT_NE(IdentityOf(kFolder), locked);

    // The record gone: the folder is no longer known as the lock's.
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kLockedKey), ERROR_SUCCESS);
    EXPECT_EQ(LockFolder(kFolderWide.c_str()).End, Ending::Swapped);
}

// Windows refuses to move a folder while a file in it is open: the lock then
// refuses, removes what it made and changes nothing. A refused second move
// (the new folder to the name) puts the old folder back.
TEST_F(Lock, ARefusedMoveChangesNothing) {
    for (const char* refused : {"lock-test-antes-da-protecao-", "lock-test"}) {
        SCOPED_TRACE(refused);
        SetUp();
        Seams seams;
        g_refuseRenameTo = refused;
        // Only the new folder's move to the name: the old folder goes back.
        if (std::string(refused) == "lock-test") g_sparedFromRefusal = before;
        const LockOutcome outcome = LockFolder(kFolderWide.c_str(), L"0a1b-2c3d");
        EXPECT_EQ(outcome.ErrorCode, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(outcome.Step, std::string(refused) == "lock-test" ? LockStep::MoveIn : LockStep::MoveAside);
        EXPECT_FALSE(outcome.Partial);
        EXPECT_EQ(outcome.LeftBehind[0], L'\0');
        ExpectAsItWas();
        // The record went in before the first move; back as it was, it is
        // dropped again.
        KeptLock kept;
        EXPECT_EQ(ReadKeptLock(kept), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "kept for a rollback";
    }
}

// When the old folder cannot go back either, the outcome says the lock is
// partial and where the old folder is: its line never says that nothing was
// changed.
TEST_F(Lock, APartialLockIsSaidAsPartial) {
    Seams seams;
    g_refuseRenameTo = "lock-test";  // the new folder's move and the old one's back
    const LockOutcome outcome = LockFolder(kFolderWide.c_str());
    EXPECT_EQ(outcome.Step, LockStep::MoveIn);
    EXPECT_TRUE(outcome.Partial);
    const std::string aside = support::Narrow(outcome.Aside);
    EXPECT_EQ(aside.rfind("C:\\lock-test-antes-da-protecao-", 0), 0u) << aside;
    EXPECT_EQ(IdentityOf(aside), before);
    EXPECT_EQ(GetFileAttributesA(kFolder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Beside(), std::vector<std::string>{aside.substr(3)}) << "the new folder is left";
}

// Between the lock's two moves, and between its undo's, the name is free a
// moment, and a user can take it (an oplock on the new folder, which users
// may read, holds the move there as long as he likes). What he puts there is
// moved aside through its own handle, never followed nor deleted, and the
// move is made again: the name holds the lock's folder, or the old one put
// back, never his; the record knows both folders from the first move on.
TEST_F(Lock, WhatAUserPutsAtTheNameBetweenTheMovesGoesAside) {
    struct Case {
        const char* Name;
        void (*Put)();         // a user's object at the folder's name
        const char* Expected;  // what it is once aside: "folder", "link", "file"
    } objects[] = {
        {"a folder",
         [] {
             ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr));
             MakeFile(kFolder + "\\dele.txt", "dele");
         },
         "folder"},
        {"a file", [] { MakeFile(kFolder, "dele"); }, "file"},
    };
    const wchar_t kMark[] = L"01d9a3f2-0000-1234-abcdef";
    for (const bool undo : {false, true}) {
        for (const Case& c : objects) {
            SCOPED_TRACE(std::string(undo ? "the undo putting back, " : "the lock moving in, ") + c.Name);
            SetUp();
            Seams seams;
            ASSERT_TRUE(seams.Placed());
            std::string madeFolder;
            if (undo) {
                const LockOutcome locked = LockFolder(kFolderWide.c_str(), kMark);
                ASSERT_EQ(locked.ErrorCode, 0u);
                madeFolder = IdentityOf(kFolder);
            }
            g_takeNameBefore = "lock-test";
            g_takeName = c.Put;
            const LockOutcome outcome =
                undo ? UndoLockFolder(kFolderWide.c_str(), kMark) : LockFolder(kFolderWide.c_str(), kMark);
            EXPECT_EQ(g_takeName, nullptr) << "the name was never free";
            EXPECT_EQ(outcome.ErrorCode, 0u) << static_cast<int>(outcome.Step);
            EXPECT_FALSE(outcome.Partial);
            // At the name: the lock's own folder, or the old one back.
            if (undo) {
                EXPECT_EQ(outcome.End, Ending::PutBack);
                EXPECT_EQ(IdentityOf(kFolder), before);
            } else {
                EXPECT_EQ(outcome.End, Ending::Swapped);
                EXPECT_EQ(g_kept.count(IdentityOf(kFolder)), 1u)
                    << "the name holds another folder than the one made";
                KeptLock kept = {};
                ASSERT_EQ(ReadKeptLock(kept), 0u) << "the record";
                EXPECT_EQ(IdentityOf("C:\\" + support::Narrow(kept.Aside)), before)
                    << "the record knows the old folder";
                EXPECT_EQ(support::Narrow(outcome.Aside), "C:\\" + support::Narrow(kept.Aside));
            }
            // The user's object aside, as it was, its name said.
            const std::string taken = support::Narrow(outcome.Taken);
            EXPECT_EQ(taken.rfind("C:\\lock-test-de-usuario-", 0), 0u) << taken;
            const DWORD attributes = GetFileAttributesA(taken.c_str());
            ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << taken;
            const std::string is = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? "link"
                                   : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? "folder"
                                                                               : "file";
            EXPECT_EQ(is, c.Expected);
            EXPECT_EQ(support::ReadBytes(is == "file" ? taken : taken + "\\dele.txt"), "dele");
            // A junction there is moved as itself on Windows: the name is
            // opened without following it (FILE_OPEN_REPARSE_POINT) and moved
            // through that handle. Wine moves what a link points to through
            // such a handle, so that row is this one.
            EXPECT_EQ(std::count(g_followed.begin(), g_followed.end(), "lock-test"), 0);
        }
    }
}

// C:\ lets users make folders: the names the lock would try, when a user can
// guess them (the process id, the time), are all taken first. None of them
// stops the lock: each name it makes beside the folder has a random part.
TEST_F(Lock, NamesAUserCouldGuessAreNotTheOnesItTakes) {
    std::vector<std::string> guessed;
    char process[16];
    std::snprintf(process, sizeof process, "%08lx", static_cast<unsigned long>(GetCurrentProcessId()));
    for (int attempt = 0; attempt < 10; ++attempt)
        guessed.push_back("lock-test-nova-" + std::string(process) + "-" + std::to_string(attempt));
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    for (int second = -1; second <= 4; ++second) {
        ULARGE_INTEGER at{{now.dwLowDateTime, now.dwHighDateTime}};
        at.QuadPart += static_cast<LONGLONG>(second) * 10000000;
        FILETIME when{at.LowPart, at.HighPart}, local;
        SYSTEMTIME time;
        ASSERT_TRUE(FileTimeToLocalFileTime(&when, &local) && FileTimeToSystemTime(&local, &time));
        char dated[64];
        std::snprintf(dated, sizeof dated, "lock-test-antes-da-protecao-%04d%02d%02d-%02d%02d%02d",
                      time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
        guessed.push_back(dated);
        for (int suffix = 2; suffix <= 9; ++suffix) guessed.push_back(dated + ("-" + std::to_string(suffix)));
    }
    for (const std::string& name : guessed) ASSERT_TRUE(CreateDirectoryA(("C:\\" + name).c_str(), nullptr));
    Seams seams;
    const LockOutcome outcome = LockFolder(kFolderWide.c_str(), L"0a1b-2c3d");
    EXPECT_EQ(outcome.ErrorCode, 0u) << static_cast<int>(outcome.Step);
    EXPECT_EQ(outcome.End, Ending::Swapped);
    const std::string aside = support::Narrow(outcome.Aside).substr(3);
    EXPECT_EQ(IdentityOf("C:\\" + aside), before);
    EXPECT_EQ(std::count(guessed.begin(), guessed.end(), aside), 0) << aside;
    EXPECT_EQ(g_kept.count(IdentityOf(kFolder)), 1u) << "the name holds another folder than the one made";
}

// What a user left at a path file's name (a second name of a file, a link, a
// file far over any path file, a folder, one held open without sharing its
// reading) never stops the lock: it stays in the old folder, named by its
// module, and the locked folder has no path file for that module; the
// plain path files are carried over byte for byte.
TEST_F(Lock, LeavesInTheOldFolderWhatItCannotCarryOver) {
    struct Case {
        const char* Name;
        void (*Arrange)();
    } cases[] = {
        {"a second name of a file outside",
         [] {
             ASSERT_TRUE(DeleteFileA((kFolder + "\\CaminhoObrusk.txt").c_str()) ||
                         GetLastError() == ERROR_FILE_NOT_FOUND);
             ASSERT_TRUE(CreateHardLinkA((kFolder + "\\CaminhoObrusk.txt").c_str(),
                                         (kOutside + "\\sistema.txt").c_str(), nullptr))
                 << GetLastError();
         }},
        {"a link to a folder outside",
         [] { ASSERT_TRUE(MakeUnixLink(kOutside, kFolder + "\\CaminhoObrusk.txt")) << "no Unix link here"; }},
        {"100 KB", [] { MakeFile(kFolder + "\\CaminhoObrusk.txt", std::string(100 * 1024, 'x')); }},
        {"a folder",
         [] { ASSERT_TRUE(CreateDirectoryA((kFolder + "\\CaminhoObrusk.txt").c_str(), nullptr)); }},
        {"held open, its reading not shared",
         [] { MakeFile(kFolder + "\\CaminhoObrusk.txt", "C:\\o.exe\r\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        c.Arrange();
        UniqueFile held;
        if (std::string(c.Name).rfind("held", 0) == 0)
            held.Reset(CreateFileA((kFolder + "\\CaminhoObrusk.txt").c_str(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
        Seams seams;
        const LockOutcome outcome = LockFolder(kFolderWide.c_str());
        EXPECT_EQ(outcome.ErrorCode, 0u) << static_cast<int>(outcome.Step);
        EXPECT_EQ(outcome.End, Ending::Swapped);
        EXPECT_EQ(outcome.LeftOut, 1u << static_cast<int>(ProfileId::LaunchObrusk));
        EXPECT_EQ(g_kept.count(IdentityOf(kFolder)), 1u) << "the name holds another folder than the one made";
        EXPECT_EQ(NamesIn(kFolder), (std::vector<std::string>{"CaminhoHemvisto.txt", "CaminhoTavrelin.txt"}));
        EXPECT_EQ(support::ReadBytes(kFolder + "\\CaminhoTavrelin.txt"), kOld);
        const std::string aside = support::Narrow(outcome.Aside);
        EXPECT_EQ(IdentityOf(aside), before);
        EXPECT_NE(GetFileAttributesA((aside + "\\CaminhoObrusk.txt").c_str()), INVALID_FILE_ATTRIBUTES)
            << "it stays where the user left it";
        EXPECT_EQ(support::ReadBytes(kOutside + "\\sistema.txt"), "sistema");
        held.Reset();
        RemoveAll();
    }
}

// A command prompt whose current folder is c:\zandolir holds it without
// sharing its deletion: the lock's look at a folder that is already its own
// asks for no right to move it, and leaves it in place.
TEST_F(Lock, AFolderTheLockMadeIsLeftInPlaceWithAPromptOpenInIt) {
    Seams seams;
    ASSERT_EQ(LockFolder(kFolderWide.c_str()).End, Ending::Swapped);
    const std::string locked = IdentityOf(kFolder);
    UniqueFile prompt(CreateFileA(kFolder.c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(prompt.Valid()) << GetLastError();
    const LockOutcome again = LockFolder(kFolderWide.c_str());
    EXPECT_EQ(again.ErrorCode, 0u) << static_cast<int>(again.Step);
    EXPECT_EQ(again.End, Ending::LeftInPlace);
    EXPECT_EQ(IdentityOf(kFolder), locked);
}

// Every name the lock tries for the old folder beside it taken (the aside
// names are drawn at random: only someone racing it takes them): said as
// taken, not as a folder held open, and nothing changed.
TEST_F(Lock, AllTheNamesBesideTheFolderTakenIsSaidSo) {
    Seams seams;
    g_takenRenameTo = "lock-test-antes-da-protecao-";
    const LockOutcome outcome = LockFolder(kFolderWide.c_str());
    EXPECT_EQ(outcome.End, Ending::NamesTaken);
    EXPECT_EQ(outcome.ErrorCode, static_cast<DWORD>(ERROR_FILE_EXISTS));
    ExpectAsItWas();
}

// A link where the folder is: refused, and what it points to left as it was.
// Any other entry of the folder, a link included, goes aside with it and is
// never followed.
TEST_F(Lock, FollowsNoLink) {
    ASSERT_TRUE(MakeUnixLink(kOutside, kFolder + "\\juncao")) << "no Unix link here";
    {
        Seams seams;
        const LockOutcome outcome = LockFolder(kFolderWide.c_str());
        ASSERT_EQ(outcome.ErrorCode, 0u);
        EXPECT_EQ(NamesIn(support::Narrow(outcome.Aside)),
                  (std::vector<std::string>{"CaminhoHemvisto.txt", "CaminhoTavrelin.txt", "dele.txt",
                                            "juncao", "subpasta"}));
        EXPECT_EQ(NamesIn(kOutside), std::vector<std::string>{"sistema.txt"});
    }
    RemoveAll();
    ASSERT_TRUE(CreateDirectoryA(kOutside.c_str(), nullptr));
    MakeFile(kOutside + "\\sistema.txt", "sistema");
    ASSERT_TRUE(MakeUnixLink(kOutside, kFolder)) << "no Unix link here";
    g_made.clear();
    g_renamedTo.clear();
    Seams seams;
    const LockOutcome outcome = LockFolder(kFolderWide.c_str());
    EXPECT_EQ(outcome.Step, LockStep::Folder);
    EXPECT_EQ(outcome.End, Ending::Link);
    EXPECT_TRUE(g_made.empty());
    EXPECT_TRUE(g_renamedTo.empty());
    EXPECT_EQ(NamesIn(kOutside), std::vector<std::string>{"sistema.txt"});
}

// A path file that only its owner could read, kept by an install's write:
// the rollback's file that puts its bytes back is made with that owner and
// list, never readable by anyone else, not even for a moment.
TEST_F(Lock, TheRollbackOfAWriteGivesItsFileTheKeptOwnerAndList) {
    const std::string pathFile = kFolder + "\\CaminhoTavrelin.txt";
    const std::string user = "S-1-5-21-1-2-3-1001";
    g_kept[IdentityOf(pathFile)] = "O:" + user + "D:P(A;;FA;;;" + user + ")";
    Seams seams;
    ASSERT_TRUE(seams.Placed());
    {
        UniqueFile file(
            CreateFileA(pathFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file.Valid()) << GetLastError();
        ASSERT_EQ(
            Keep(L"CaminhoTavrelin.txt", file.Get(), CheckOpenEntry(file.Get(), INVALID_FILE_ATTRIBUTES)),
            0u);
    }
    MakeFile(pathFile, "C:\\novo\\Tavrelin.exe\r\n");  // what the install wrote
    const Kept* kept = nullptr;
    ASSERT_EQ(ReadKept(L"CaminhoTavrelin.txt", kept), 0u);
    HeldFolder folder;
    ASSERT_EQ(folder.Hold(kFolderWide.c_str()).State, EntryState::Plain);
    EXPECT_EQ(PutBackKept(folder, pathFile.c_str(), *kept), 0u);
    EXPECT_EQ(support::ReadBytes(pathFile), kOld);
    EXPECT_EQ(GetFileAttributesA(pathFile.c_str()) & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
    ASSERT_EQ(g_made.size(), 1u);
    EXPECT_EQ(g_made[0].Name.rfind("CaminhoTavrelin.txt.", 0), 0u) << g_made[0].Name;
    EXPECT_EQ(g_made[0].Owner, user);
    EXPECT_EQ(g_made[0].Dacl, std::vector<std::string>{"allow " + user + " 0x001f01ff flags 0x00"});
    EXPECT_EQ(g_made[0].Control & SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    EXPECT_EQ(NamesIn(kFolder), (std::vector<std::string>{"CaminhoHemvisto.txt", "CaminhoTavrelin.txt",
                                                          "dele.txt", "subpasta"}))
        << "a temporary file is left";
}

using AdjustTokenPrivilegesFunction = decltype(&AdjustTokenPrivileges);
AdjustTokenPrivilegesFunction g_realAdjust = nullptr;

BOOL WINAPI RecordPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES privileges, DWORD length,
                             PTOKEN_PRIVILEGES previous, PDWORD returned) {
    for (DWORD i = 0; privileges && i < privileges->PrivilegeCount; ++i) {
        wchar_t name[64];
        DWORD size = 64;
        LUID luid = privileges->Privileges[i].Luid;
        if (privileges->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED)
            g_steps.push_back("enable " + (LookupPrivilegeNameW(nullptr, &luid, name, &size)
                                               ? support::Narrow(name)
                                               : "?"));
    }
    return g_realAdjust(token, disableAll, privileges, length, previous, returned);
}

// A user may have taken the administrators' rights off his own folder or
// file: the privileges that pass over a list are on before the lock, or its
// undo, opens anything in the folder above.
TEST_F(Lock, TakesItsPrivilegesBeforeItOpensAnything) {
    ImportPatch<AdjustTokenPrivilegesFunction> privileges("advapi32.dll", "AdjustTokenPrivileges",
                                                          &RecordPrivileges);
    ASSERT_TRUE(privileges.Placed()) << "no import of AdjustTokenPrivileges in this program";
    g_realAdjust = privileges.Real();
    Seams seams;
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "the undo" : "the lock");
        g_steps.clear();
        EXPECT_EQ(undo ? UndoLockFolder(kFolderWide.c_str(), L"1a").ErrorCode
                       : LockFolder(kFolderWide.c_str(), L"1a").ErrorCode,
                  0u);
        const auto firstOpen = std::find_if(g_steps.begin(), g_steps.end(), [](const std::string& step) {
            return step.rfind("open ", 0) == 0;
        });
        ASSERT_NE(firstOpen, g_steps.end());
        const std::vector<std::string> before(g_steps.begin(), firstOpen);
        for (const char* privilege : {"SeTakeOwnershipPrivilege", "SeRestorePrivilege", "SeBackupPrivilege"})
            EXPECT_NE(std::find(before.begin(), before.end(), std::string("enable ") + privilege),
                      before.end())
                << privilege;
    }
}

// What the lock makes of a name before it copies it, through a handle opened
// in the held folder without following it (as GravaCaminho's write, keep and
// rollback do too): real entries where Wine shows them.
TEST_F(Lock, EachEntryIsToldForWhatItIsWithoutFollowingIt) {
    ASSERT_TRUE(
        CreateHardLinkA((kFolder + "\\segundo.txt").c_str(), (kOutside + "\\sistema.txt").c_str(), nullptr))
        << GetLastError();
    ASSERT_TRUE(MakeUnixLink(kOutside, kFolder + "\\juncao")) << "no Unix link under this system";
    HeldFolder folder;
    ASSERT_EQ(folder.Hold(kFolderWide.c_str()).State, EntryState::Plain);
    const struct {
        const char* Entry;
        EntryState State;
    } cases[] = {
        {"nenhum.txt", EntryState::Missing}, {"CaminhoTavrelin.txt", EntryState::Plain},
        {"subpasta", EntryState::Plain},     {"segundo.txt", EntryState::HardLinked},
        {"juncao", EntryState::Link},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        const std::wstring name = support::Wide(c.Entry);
        UniqueFile entry;
        const DWORD code =
            OpenInFolder(folder.Get(), name.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, InFolder::Existing, entry);
        const EntryState state =
            code == ERROR_FILE_NOT_FOUND
                ? EntryState::Missing
                : CheckOpenEntry(entry.Get(), ListedAttributes(folder.Get(), name.c_str())).State;
        EXPECT_EQ(static_cast<int>(state), static_cast<int>(c.State)) << code;
    }
}

// GravaCaminho /verificar reads c:\zandolir's owner and list through its
// handle and calls it locked only as the lock leaves it: what the lock gave
// the folder it made, or the same owner, list and protection written by
// hand; anything short of that is open, with its owner.
TEST_F(Lock, VerificarSeesTheFolderLockedOnlyAsTheLockLeavesIt) {
    Seams seams;
    ASSERT_TRUE(seams.Placed());
    auto look = [&] {
        HeldFolder held;
        EXPECT_EQ(held.Hold(kFolderWide.c_str(), READ_CONTROL).State, EntryState::Plain);
        return LookAtLock(held.Get());
    };
    const std::string user = "S-1-5-21-1-2-3-1001";
    g_kept[IdentityOf(kFolder)] = "O:" + user + "D:AI(A;OICIID;0x1301bf;;;AU)";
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
        {"a user's owner", "O:" + user + "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
         FolderState::Open},
        {"users may change it", "O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)",
         FolderState::Open},
        {"one entry more", "O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;;FA;;;WD)",
         FolderState::Open},
        {"a list that cannot be read", "not a descriptor", FolderState::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        g_kept[IdentityOf(kFolder)] = c.Descriptor;
        EXPECT_EQ(look().State, c.State);
    }
}

// What the lock gives, judged by one rule: the folder owned by the
// administrators with the lock's list, protected; a path file in it owned by
// the administrators or the system (whose writes own what they make) with
// that list as the folder passes it down, each entry marked inherited alone.
TEST(LockSecurity, JudgesTheFolderAndAPathFileEachByWhatTheLockGivesIt) {
    const std::string user = "S-1-5-21-1-2-3-1001";
    const std::string folderList = "(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
    const std::string fileList = "(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1200a9;;;BU)";
    const struct {
        const char* Name;
        std::string Descriptor;
        bool PathFile, Given;
    } cases[] = {
        {"the folder as the lock makes it", "O:BAD:P" + folderList, false, true},
        {"the folder, a path file's list", "O:BAD:AI" + fileList, false, false},
        {"a path file as the folder passes it down", "O:BAD:AI" + fileList, true, true},
        {"a path file the system wrote", "O:SYD:AI" + fileList, true, true},
        {"a path file a user owns", "O:" + user + "D:AI" + fileList, true, false},
        {"a path file with the folder's own list", "O:BAD:P" + folderList, true, false},
        {"a path file with the entries its own", "O:BAD:(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)", true,
         false},
        {"a path file users may change", "O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1301bf;;;BU)", true,
         false},
        {"a path file with one entry more", "O:BAD:AI(A;;FA;;;" + user + ")" + fileList, true, false},
        {"a path file without a list", "O:BA", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
            c.Descriptor.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
        UniqueLocal freed(descriptor);
        PSID owner = nullptr;
        EXPECT_EQ(GivenByLock(descriptor, c.PathFile, owner), c.Given);
        EXPECT_TRUE(owner);
    }
}

// A path file the lock did not give its owner and list, or a second name, in
// a folder the lock made: the folder is no longer left in place but made
// anew, a plain file copied, a second name left in the old folder; the next
// lock leaves the new one in place. The report says "aberta" meanwhile,
// naming the file.
TEST_F(Lock, APathFileTheLockDidNotGiveHasTheFolderMadeAnew) {
    const std::string user = "S-1-5-21-1-2-3-1001";
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "a second name" : "a user's owner and list");
        SetUp();
        Seams seams;
        ASSERT_TRUE(seams.Placed());
        ASSERT_EQ(LockFolder(kFolderWide.c_str()).End, Ending::Swapped);
        const std::string pathFile = kFolder + "\\CaminhoTavrelin.txt";
        ASSERT_EQ(LockFolder(kFolderWide.c_str()).End, Ending::LeftInPlace);
        if (secondName) {
            ASSERT_TRUE(CreateHardLinkA((kOutside + "\\segundo.txt").c_str(), pathFile.c_str(), nullptr));
        } else {
            g_kept[IdentityOf(pathFile)] = "O:" + user + "D:AI(A;ID;FA;;;" + user + ")";
        }
        HeldFolder held;
        ASSERT_EQ(held.Hold(kFolderWide.c_str(), READ_CONTROL).State, EntryState::Plain);
        const FolderReport seen = LookAtLock(held.Get());
        EXPECT_EQ(seen.State, FolderState::Open);
        EXPECT_EQ(seen.NotGiven, 1u << static_cast<int>(ProfileId::LaunchTavrelin));
        held.LetGo();
        const std::string locked = IdentityOf(kFolder);
        const LockOutcome again = LockFolder(kFolderWide.c_str());
        EXPECT_EQ(again.End, Ending::Swapped);
        EXPECT_NE(IdentityOf(kFolder), locked);
        if (secondName) {
            // What a user may reach by another name stays in the old folder.
            EXPECT_EQ(again.LeftOut, seen.NotGiven);
            EXPECT_FALSE(support::ReadBytes(pathFile));
        } else {
            EXPECT_EQ(again.LeftOut, 0u);
            EXPECT_EQ(support::ReadBytes(pathFile), kOld);
        }
        EXPECT_EQ(LockFolder(kFolderWide.c_str()).End, Ending::LeftInPlace);
    }
}

// The install's own writes and rollbacks in the locked folder: a write by
// hand makes its file with the administrators' owner and no list of its
// own; the rollback of a write that kept a user's file from before the lock
// (the lock itself not undone) puts its bytes back with what the lock gives
// its files, never that user's owner and list.
TEST_F(Lock, WritesAndRollbacksInTheLockedFolderGiveWhatTheLockGivesItsFiles) {
    const LockTestFolder zandolir("C:\\zandolir");
    zandolir.RemoveAll();
    ASSERT_TRUE(CreateDirectoryA("C:\\zandolir", nullptr)) << GetLastError();
    const std::string pathFile = "C:\\zandolir\\CaminhoTavrelin.txt";
    MakeFile(pathFile, kOld);
    const std::string user = "S-1-5-21-1-2-3-1001";
    g_kept[IdentityOf(pathFile)] = "O:" + user + "D:P(A;;FA;;;" + user + ")";  // a first run's
    Seams seams;
    ASSERT_TRUE(seams.Placed());
    // Each run as GravaCaminho's front door takes it.
    auto act = [](const std::u16string& tail) {
        const Command command = ParseCommand(tail.c_str(), tail.size());
        HeldFolder held;
        return Act(command, held).Ended.End;
    };
    // The install: the write keeps the user's file, then the lock.
    ASSERT_EQ(act(u"/msi Tavrelin \"C:\\novo\\Tavrelin.exe\""), Ending::Done);
    ASSERT_EQ(LockFolder(L"C:\\zandolir").End, Ending::Swapped);
    auto expectGiven = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_FALSE(g_made.empty());
        EXPECT_EQ(g_made.back().Name.rfind("CaminhoTavrelin.txt.", 0), 0u) << g_made.back().Name;
        EXPECT_EQ(g_made.back().Descriptor, "O:BA") << "a list of its own, or another owner";
        HeldFolder held;
        ASSERT_EQ(held.Hold(L"C:\\zandolir", READ_CONTROL).State, EntryState::Plain);
        EXPECT_EQ(PathFilesNotGivenByLock(held.Get()), 0u);
    };
    g_made.clear();
    ASSERT_EQ(act(u"Tavrelin C:\\outro\\Tavrelin.exe"), Ending::Done);
    expectGiven("a write by hand");
    EXPECT_EQ(support::ReadBytes(pathFile), "C:\\outro\\Tavrelin.exe\r\n");
    g_made.clear();
    ASSERT_EQ(act(u"/desfazer Tavrelin"), Ending::Done);
    expectGiven("the rollback");
    EXPECT_EQ(support::ReadBytes(pathFile), kOld);
    zandolir.RemoveAll();
}

}  // namespace
