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
#include "base/code_page_1252.h"
#include "installer/acts.h"
#include "installer/lock_security.h"
#include "installer/report_act.h"
#include "installer/wide_name.h"
#include "launcher/path_file.h"
#include "profiles/profiles.h"
#include "shell/dll_search.h"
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
void ReadPathFile(const HeldFolder& folder, ModuleReport& report) {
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

// A module's test, on a thread of its own: what it reads, then its answer,
// published by Answered.
struct ModuleTest {
    char Name[kLongestShownLine + 1];
    Generation Of;
    HANDLE As;        // the token it impersonates; null: as the process
    HANDLE Progress;  // the report's, set once it has answered
    bool Started;
    ModuleState State;  // Present, Missing, or Untested when it could not impersonate
    uint32_t Code;
    volatile LONG Answered;
};

// What the report's threads share, published step by step: the look writes a
// module's report, starts its test, then counts it in Looked, and never
// touches either again; a test writes its answer, then sets Answered. MakeReport
// reads only what was published, when everything is or at the bound. Never
// freed, nor its event closed: a thread still waiting on a server at the
// bound is left to end with the process, and what it writes to must outlive
// the wait.
struct Shared {
    Report Work;
    ModuleTest Tests[kModuleCount];
    TestAccount Account;
    HANDLE ConsoleUser;
    HANDLE Progress;  // set at each step published
    volatile LONG FolderLooked;
    volatile LONG Looked;
    volatile LONG LookEnded;
};

// A step published by another thread, and what it wrote before it.
LONG Seen(const volatile LONG& flag) { return __atomic_load_n(&flag, __ATOMIC_ACQUIRE); }

void Publish(HANDLE progress, volatile LONG& flag, LONG value) {
    InterlockedExchange(&flag, value);
    (void)SetEvent(progress);  // a failed one leaves it to the next step, or the bound
}

// A test as the launcher makes it (FileExists, by the profile's generation),
// as the account the report was given: impersonating the console's user, or
// not at all when that fails.
DWORD WINAPI RunModuleTest(void* context) {
    ModuleTest& test = *static_cast<ModuleTest*>(context);
    if (test.As && !ImpersonateLoggedOnUser(test.As)) {
        test.State = ModuleState::Untested;
        test.Code = LastError();
    } else {
        // Found, its code stays 0.
        test.State = FileExists(test.Name, test.Of, &test.Code) ? ModuleState::Present : ModuleState::Missing;
    }
    Publish(test.Progress, test.Answered, 1);
    return 0;
}

// Starts the test of `module`'s set path on a thread of its own, so that a
// server that does not answer costs the bound once, not once a module. No
// thread, no test: it is never made here, where nothing would bound it.
void StartModuleTest(Shared& run, ModuleTest& test, ModuleReport& module) {
    const Tester tester = PlanModuleTest(run.Account, module);
    if (tester == Tester::Nobody) return;
    // Back to the bytes the path file holds: an accepted line has only
    // characters of code page 1252.
    for (size_t at = 0; at <= module.LineLength; ++at) (void)ToCodePage1252(module.Line[at], test.Name[at]);
    test.Of = module.Of->PlatformGeneration;
    test.As = tester == Tester::ConsoleUser ? run.ConsoleUser : nullptr;
    test.Progress = run.Progress;
    UniqueHandle thread(
        CreateThread(nullptr, 64 * 1024, RunModuleTest, &test, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    test.Started = thread.Valid();
    if (test.Started) return;
    module.Module = ModuleState::Untested;
    module.ErrorCode = LastError();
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
FolderReport LookAtFolder(HeldFolder& held) {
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

// Who this process runs as; a token that cannot be read counts as a
// service's, which tests nothing as itself.
Caller WhoRuns() {
    UniqueHandle token;
    alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()) ||
        !GetTokenInformation(token.Get(), TokenUser, user, sizeof user, &size))
        return Caller::Service;
    return CallerOf(reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
}

}  // namespace

FolderReport LookAtLock(HANDLE folder) {
    SecurityRoom room;
    bool locked = false;
    PSID owner = nullptr;
    if (DWORD code = LookAtLockSecurity(folder, room, locked, owner)) return Unknown(code);
    FolderReport report;
    // "protegida" only when every path file in it is the lock's too.
    if (locked) report.NotGiven = PathFilesNotGivenByLock(folder);
    report.State = locked && !report.NotGiven ? FolderState::Locked : FolderState::Open;
    if (owner) OwnerName(owner, report.Owner);  // none: the field says "-"
    return report;
}

namespace {

// The look, on a thread of its own: the folder, then each path file in turn,
// each module's test started as soon as its path is read.
DWORD WINAPI Look(void* context) {
    Shared& run = *static_cast<Shared*>(context);
    Report& work = run.Work;
    HeldFolder held;
    work.Folder = LookAtFolder(held);
    Publish(run.Progress, run.FolderLooked, 1);
    for (size_t i = 0; i < work.Count; ++i) {
        ModuleReport& module = work.Modules[i];
        if (held.Held()) ReadPathFile(held, module);
        // Through a link or a folder that cannot be held, no path file is looked at.
        else if (work.Folder.State == FolderState::Link) Unreadable(module, ERROR_CANT_ACCESS_FILE);
        else if (work.Folder.State != FolderState::Absent) Unreadable(module, work.Folder.ErrorCode);
        StartModuleTest(run, run.Tests[i], module);
        Publish(run.Progress, run.Looked, static_cast<LONG>(i + 1));
    }
    Publish(run.Progress, run.LookEnded, 1);
    return 0;
}

// Whether everything the look started has answered.
bool AllAnswered(const Shared& run) {
    if (!Seen(run.LookEnded)) return false;
    for (size_t i = 0; i < run.Work.Count; ++i)
        if (run.Tests[i].Started && !Seen(run.Tests[i].Answered)) return false;
    return true;
}

// The look and the tests of `run`, waited for until they have all answered
// or the bound has passed; 0, or the system's code for why none could start.
DWORD LookWithin(Shared& run) {
    run.Progress = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!run.Progress) return LastError();
    UniqueHandle look(
        CreateThread(nullptr, 64 * 1024, Look, &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!look.Valid()) return LastError();
    // Each step published wakes the wait. A failed wait ends it, as if the
    // bound had passed: what was not published is said as not answered.
    const DWORD start = GetTickCount();
    for (DWORD waited = 0; !AllAnswered(run) && waited < kReportBoundMs; waited = GetTickCount() - start)
        if (WaitForSingleObject(run.Progress, kReportBoundMs - waited) == WAIT_FAILED) break;
    return 0;
}

}  // namespace

TestAccount FindTestAccount(UniqueHandle& consoleUser) {
    TestAccount account;
    account.Is = WhoRuns();
    if (account.Is == Caller::Person) return account;
    // The console's session; none attached (a switch under way) is nobody there.
    const DWORD session = WTSGetActiveConsoleSessionId();
    using QueryUserToken = BOOL(WINAPI*)(ULONG, HANDLE*);
    // wtsapi32 from the system folder by its full name, never from beside the program.
    const HMODULE wts = shell::LoadSystemDll("wtsapi32.dll");
    const auto query = wts ? reinterpret_cast<QueryUserToken>(
                                 reinterpret_cast<void*>(GetProcAddress(wts, "WTSQueryUserToken")))
                           : nullptr;
    if (session == 0xFFFFFFFF) account.ConsoleCode = kNoConsoleUserCode;
    else if (!query || !query(session, consoleUser.Put())) account.ConsoleCode = LastError();
    return account;
}

void MakeReport(uint16_t required, const TestAccount& account, void* consoleUser, Report& report) {
    for (size_t i = 0; i < kModuleCount; ++i)
        if (!required || required >> i & 1) {
            report.Modules[report.Count].Required = required >> i & 1;
            report.Modules[report.Count++].Of = &kPathFileModules[i];
        }
    auto* run = static_cast<Shared*>(LocalAlloc(LMEM_ZEROINIT, sizeof(Shared)));
    DWORD notLooked = run ? 0 : ERROR_NOT_ENOUGH_MEMORY;
    if (run) {
        run->Work = report;
        run->Account = account;
        run->ConsoleUser = consoleUser;
        notLooked = LookWithin(*run);
    }
    // What was published, as it was; the rest as not answered in time.
    if (!notLooked) notLooked = kNoAnswerCode;
    report.Folder = run && Seen(run->FolderLooked) ? run->Work.Folder : Unknown(notLooked);
    const size_t looked = run ? static_cast<size_t>(Seen(run->Looked)) : 0;
    for (size_t i = 0; i < report.Count; ++i) {
        ModuleReport& module = report.Modules[i];
        if (i >= looked) {
            Unreadable(module, notLooked);
            continue;
        }
        module = run->Work.Modules[i];
        const ModuleTest& test = run->Tests[i];
        if (!test.Started) continue;
        const bool answered = Seen(test.Answered);
        module.Module = answered ? test.State : ModuleState::NoAnswer;
        module.ErrorCode = answered ? test.Code : kNoAnswerCode;
    }
}

void ReportAct(const Command& command, Outcome& outcome) {
    // A report that changes nothing: run by any user, it needs no privilege.
    UniqueHandle consoleUser;
    const TestAccount account = FindTestAccount(consoleUser);
    outcome.IsReport = true;
    outcome.LockRequired = command.LockRequired;
    MakeReport(command.Required, account, consoleUser.Get(), outcome.Found);
    // Held to the end: a test still waiting on a server at the bound may
    // yet impersonate it.
    (void)consoleUser.Release();
}
