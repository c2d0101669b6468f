// GravaCaminho /verificar's looks: c:\zandolir held and each path file opened
// by its name in it, never followed, and read through the handle that was
// looked at; the module tests side by side, each on a thread of its own,
// under one bound; the lock read through the folder's handle. Nothing is
// written, so any user may run it.
#include <windows.h>
// clang-format off: the security headers need windows.h first.
#include <sddl.h>
// clang-format on

#include "base/byte_string.h"
#include "installer/lock.h"
#include "installer/verificar_act.h"
#include "installer/wide_name.h"
#include "launcher/path_file.h"
#include "profiles/profiles.h"
#include "shell/handles.h"
#include "shell/held_files.h"

namespace {

void Unreadable(ModuleReport& report, DWORD code) {
    report.File = PathFileState::Unreadable;
    report.ErrorCode = code;
}

// The path file, opened by its name in the held folder and looked at; line 1
// read through that same handle, so that a link put there meanwhile shows
// nothing of what it points to, even to the system account. It shares
// deletion, as the write's look does: it holds nobody's file back.
void LookAtPathFile(const HeldFolder& folder, ModuleReport& report) {
    const OpenedEntry entry = folder.Open(BareName(Wide(report.Of->PathFileName).value), GENERIC_READ,
                                          kShareAllButDeletion | FILE_SHARE_DELETE);
    const EntryCheck& check = entry.Check;
    switch (check.State) {
        case EntryState::Missing: return;  // Absent
        case EntryState::Link: report.File = PathFileState::Link; return;
        case EntryState::HardLinked: report.File = PathFileState::HardLinked; return;
        case EntryState::Unknown: return Unreadable(report, check.ErrorCode);
        case EntryState::Plain: break;
    }
    if (check.Attributes & FILE_ATTRIBUTE_DIRECTORY) return Unreadable(report, ERROR_DIRECTORY);
    // Line 1 as the launcher cuts it, up to the longest shown.
    ByteString line;
    Line1Reader reader;
    char chunk[4096];
    while (!reader.Ended() && line.Length() <= kLongestShownLine) {
        DWORD got = 0;
        if (!ReadFile(entry.Handle.Get(), chunk, sizeof chunk, &got, nullptr))
            return Unreadable(report, LastError());
        if (!got) reader.Finish();
        else reader.Feed(chunk, got, line);
        if (reader.OutOfMemory()) return Unreadable(report, ERROR_NOT_ENOUGH_MEMORY);
    }
    JudgeLine(line.CStr(), line.Length(), report);
}

// What a module test reads and answers on its thread, in a block that is
// never freed: a test that outlives the bound is left to end with the process.
struct ModuleTest {
    char Name[kLongestShownLine + 1];
    Generation Of;
    uint32_t Failure;
    bool Exists;
};

DWORD WINAPI RunModuleTest(void* context) {
    auto* test = static_cast<ModuleTest*>(context);
    test->Exists = FileExists(test->Name, test->Of, &test->Failure);
    return 0;
}

void TakeAnswer(const ModuleTest& test, ModuleReport& report) {
    report.Module = test.Exists ? ModuleState::Present : ModuleState::Missing;
    report.ErrorCode = test.Exists ? 0 : test.Failure;
}

// Every set path tested as its launcher tests it (FileExists, by the
// profile's generation), all at once: a server that does not answer costs
// the bound once, not once a module.
void TestModules(ModuleReport* reports, size_t count) {
    auto* tests = static_cast<ModuleTest*>(LocalAlloc(LMEM_FIXED, sizeof(ModuleTest) * kModuleCount));
    ModuleTest alone;  // short of memory, each is tested here in its turn
    UniqueHandle threads[kModuleCount];
    for (size_t i = 0; i < count; ++i) {
        if (reports[i].File != PathFileState::Set) continue;
        ModuleTest& test = tests ? tests[i] : alone;
        // Back to the bytes the path file holds: an accepted line has only
        // characters of code page 1252.
        for (size_t at = 0; at <= reports[i].LineLength; ++at)
            (void)ToCodePage1252(reports[i].Line[at], test.Name[at]);
        test.Of = reports[i].Of->PlatformGeneration;
        if (tests)
            threads[i] = UniqueHandle(CreateThread(nullptr, 64 * 1024, RunModuleTest, &test,
                                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
        if (!threads[i].Valid()) {  // no thread to spare: tested here, at its own pace
            RunModuleTest(&test);
            TakeAnswer(test, reports[i]);
        }
    }
    HANDLE waiting[kModuleCount];
    DWORD waitingCount = 0;
    for (size_t i = 0; i < count; ++i)
        if (threads[i].Valid()) waiting[waitingCount++] = threads[i].Get();
    // A failed wait leaves each test to the look below, as if the bound had passed.
    if (waitingCount) (void)WaitForMultipleObjects(waitingCount, waiting, TRUE, kModuleTestBoundMs);
    for (size_t i = 0; i < count; ++i) {
        if (!threads[i].Valid()) continue;
        if (WaitForSingleObject(threads[i].Get(), 0) == WAIT_OBJECT_0) {
            TakeAnswer(tests[i], reports[i]);
        } else {
            reports[i].Module = ModuleState::NoAnswer;
            reports[i].ErrorCode = kNoAnswerCode;
        }
    }
}

// DOMAIN\name, or the SID when no name is found for it.
void OwnerName(PSID owner, char16_t (&text)[kLongestOwner + 1]) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    auto* out = reinterpret_cast<wchar_t*>(text);
    wchar_t name[128], domain[128];
    DWORD nameLength = 128, domainLength = 128;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, owner, name, &nameLength, domain, &domainLength, &use)) {
        lstrcpynW(out, domain, 128);
        if (*domain) lstrcatW(out, L"\\");
        lstrcatW(out, name);
        return;
    }
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(owner, &sid)) return;
    UniqueLocal owned(sid);
    lstrcpynW(out, sid, kLongestOwner + 1);
}

FolderReport Unknown(DWORD code) {
    FolderReport report;
    report.ErrorCode = code;
    return report;
}

// The folder, held without following it: its report; `held` is let go
// when its path files cannot be looked at.
FolderReport HoldPathFileFolder(HeldFolder& held) {
    const Wide name(kPathFileFolder);
    EntryCheck check = held.Hold(name.value, READ_CONTROL);
    const bool lockReadable = !(check.State == EntryState::Unknown && check.ErrorCode == ERROR_ACCESS_DENIED);
    if (!lockReadable) check = held.Hold(name.value);  // its list may still let this user in to read
    FolderReport report;
    switch (check.State) {
        case EntryState::Missing: report.State = FolderState::Absent; break;
        case EntryState::Link:
        case EntryState::HardLinked: report.State = FolderState::Link; break;
        case EntryState::Unknown: report = Unknown(check.ErrorCode); break;
        case EntryState::Plain: return lockReadable ? LookAtLock(held.Get()) : Unknown(ERROR_ACCESS_DENIED);
    }
    held.LetGo();
    return report;
}

}  // namespace

FolderReport LookAtLock(HANDLE folder) {
    SecurityRoom room;
    bool locked = false;
    PSID owner = nullptr;
    if (DWORD code = LookAtLockSecurity(folder, room, locked, owner)) return Unknown(code);
    FolderReport report;
    report.State = locked ? FolderState::Locked : FolderState::Open;
    if (owner) OwnerName(owner, report.Owner);  // none: the field says "-"
    return report;
}

void Verify(const Profile* only, VerifyReport& report) {
    for (const Profile& profile : kProfiles)
        if (!only || &profile == only) report.Modules[report.Count++].Of = &profile;
    HeldFolder held;
    report.Folder = HoldPathFileFolder(held);
    for (size_t i = 0; i < report.Count; ++i) {
        ModuleReport& module = report.Modules[i];
        if (held.Held()) LookAtPathFile(held, module);
        // Through a link or a folder that cannot be held, no path file is looked at.
        else if (report.Folder.State == FolderState::Link) Unreadable(module, ERROR_CANT_ACCESS_FILE);
        else if (report.Folder.State != FolderState::Absent) Unreadable(module, report.Folder.ErrorCode);
    }
    TestModules(report.Modules, report.Count);
}
