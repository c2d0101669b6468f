// GravaCaminho /verificar run for real: the report's lines, its exit code,
// the folder and the lock as it sees them; and the report's account and
// bound through the act's seams, and a dead server on the test file server.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "installer/report.h"
#include "installer/report_act.h"
#include "installer/said.h"
#include "profiles/profiles.h"
#include "tests/support/files.h"
#include "tests/win32/grava_caminho_run.h"
#include "tests/win32/import_patch.h"
#include "tests/win32/test_files.h"

namespace {

using namespace grava_caminho_run;

// ---- GravaCaminho /verificar ------------------------------------------------

const std::string kModules = "C:\\verificar-modulos";

// A line of the report cut into its fields; the last one takes the rest.
std::vector<std::string> Fields(const std::string& line, size_t count) {
    std::vector<std::string> fields;
    size_t from = 0;
    while (fields.size() + 1 < count) {
        const size_t at = line.find(';', from);
        if (at == std::string::npos) break;
        fields.push_back(line.substr(from, at - from));
        from = at + 1;
    }
    fields.push_back(line.substr(from));
    return fields;
}

// The report's lines, without their line ends.
std::vector<std::string> ReportLines(const std::string& output) {
    std::vector<std::string> lines;
    for (size_t from = 0, at; (at = output.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(output.substr(from, at - from));
    return lines;
}

// A module program where a path file can name it.
void MakeModule(const std::wstring& path) {
    ASSERT_TRUE(
        UniqueFile(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)).Valid())
        << GetLastError();
}

// One module's line for each state of its path file, tested as the launcher
// tests it, and the exit code: 0 only when nothing needs an administrator.
// "*" stands for the system's text, which is Wine's own.
TEST(Verificar, ReportsEachPathFileAndItsModule) {
    struct Case {
        const char* Name;
        const wchar_t* Module;
        void (*Arrange)();
        std::wstring Line;
        DWORD ExitCode;
    } cases[] = {
        // Named, a module is one the station must have.
        {"absent", L"Tavrelin", [] {}, L"Tavrelin;corrigir;C:\\zandolir\\CaminhoTavrelin.txt;ausente;-;0;-;-",
         6},
        {"set and there", L"Tavrelin",
         [] { ASSERT_TRUE(support::WriteBytes(kPathFile, kModules + "\\Tavrelin.exe\r\n")); },
         L"Tavrelin;ok;C:\\zandolir\\CaminhoTavrelin.txt;definido;presente;0;-;C:\\verificar-"
         L"modulos\\Tavrelin.exe",
         0},
        {"set and there, older generation", L"Grunvadel",
         [] {
             ASSERT_TRUE(
                 support::WriteBytes("C:\\zandolir\\CaminhoGrunvadel.txt", kModules + "\\Tavrelin.exe"));
         },
         L"Grunvadel;ok;C:\\zandolir\\CaminhoGrunvadel.txt;definido;presente;0;-;C:\\verificar-"
         L"modulos\\Tavrelin.exe",
         0},
        {"set and missing", L"Tavrelin",
         [] { ASSERT_TRUE(support::WriteBytes(kPathFile, kModules + "\\Falta.exe\r\n")); },
         L"Tavrelin;corrigir;C:\\zandolir\\CaminhoTavrelin.txt;definido;ausente;2;*;C:\\verificar-"
         L"modulos\\Falta.exe",
         6},
        {"an accented path", L"Tavrelin",
         [] {
             ASSERT_TRUE(support::WriteBytes(kPathFile,
                                             "C:\\verificar-m\xF3"
                                             "dulos\\Tavrelin.exe\r\n"));
         },
         L"Tavrelin;ok;C:\\zandolir\\CaminhoTavrelin.txt;definido;presente;0;-;C:\\verificar-m\x00f3"
         L"dulos\\Tavrelin.exe",
         0},
        {"refused", L"Tavrelin", [] { ASSERT_TRUE(support::WriteBytes(kPathFile, "C:\\a\tb.exe\r\n")); },
         L"Tavrelin;corrigir;C:\\zandolir\\CaminhoTavrelin.txt;recusado;-;0;tem um caractere de controle "
         L"(tabula\x00e7\x00e3o, fim de linha ou outro);C:\\a?b.exe",
         6},
        {"a link", L"Tavrelin", [] { ASSERT_TRUE(MakeUnixLink(kOutside, kPathFile)); },
         L"Tavrelin;corrigir;C:\\zandolir\\CaminhoTavrelin.txt;link;-;0;-;-", 6},
        {"a file with two names", L"Tavrelin",
         [] {
             ASSERT_TRUE(CreateHardLinkA(kPathFile.c_str(), kOutsideFile.c_str(), nullptr)) << GetLastError();
         },
         L"Tavrelin;corrigir;C:\\zandolir\\CaminhoTavrelin.txt;mais-de-um-nome;-;0;-;-", 6},
        {"not readable: a folder at its name", L"Tavrelin",
         [] { ASSERT_TRUE(CreateDirectoryA(kPathFile.c_str(), nullptr)); },
         L"Tavrelin;corrigir;C:\\zandolir\\CaminhoTavrelin.txt;erro;-;267;*;-", 6},
    };
    support::RemoveTree(kModules);
    ASSERT_TRUE(CreateDirectoryA(kModules.c_str(), nullptr));
    MakeModule(support::Wide(kModules) + L"\\Tavrelin.exe");
    ASSERT_TRUE(CreateDirectoryW(L"C:\\verificar-m\x00f3"
                                 L"dulos",
                                 nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    MakeModule(
        L"C:\\verificar-m\x00f3"
        L"dulos\\Tavrelin.exe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeOutside();
        FreshFolder();
        c.Arrange();
        const std::vector<std::string> before = NamesIn(kFolder);
        const Ran run = RunGravaCaminho(std::wstring(L"/verificar ") + c.Module);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Output;
        const std::vector<std::string> lines = ReportLines(run.Output);
        ASSERT_EQ(lines.size(), 2u) << run.Output;
        const std::vector<std::string> got = Fields(lines[0], 8);
        const std::vector<std::string> expected = Fields(InConsoleCodePage(c.Line), 8);
        ASSERT_EQ(got.size(), 8u) << lines[0];
        for (size_t field = 0; field < 8; ++field)
            if (expected[field] != "*") {
                EXPECT_EQ(got[field], expected[field]) << "field " << field + 1;
            }
        if (expected[6] == "*") {
            EXPECT_NE(got[6], "-") << "the system's text for the code";
        }
        EXPECT_EQ(lines[1].rfind("c:\\zandolir;ok;", 0), 0u) << lines[1];
        EXPECT_EQ(NamesIn(kFolder), before) << "nothing made, moved or removed";
        if (run.Logged) {
            EXPECT_TRUE(run.Logged->empty()) << "no event for a report";
        }
    }
    // With /utf8, redirected: UTF-8 after one byte order mark, for a file
    // that Notepad and Excel open right.
    FreshFolder();
    ASSERT_TRUE(support::WriteBytes(kPathFile,
                                    "C:\\verificar-m\xF3"
                                    "dulos\\Tavrelin.exe\r\n"));
    const Ran utf8 = RunGravaCaminho(L"/verificar Tavrelin /utf8");
    EXPECT_EQ(utf8.ExitCode, 0u) << utf8.Output;
    EXPECT_EQ(utf8.Output.rfind("\xEF\xBB\xBFTavrelin;ok;", 0), 0u) << utf8.Output;
    EXPECT_NE(utf8.Output.find(";C:\\verificar-m\xC3\xB3"
                               "dulos\\Tavrelin.exe\r\nc:\\zandolir;ok;"),
              std::string::npos)
        << utf8.Output;
    EXPECT_EQ(utf8.Output.find("\xEF\xBB\xBF", 1), std::string::npos) << "a second mark";
    FreshFolder();
    support::RemoveTree(kOutside);
    support::RemoveTree(kModules);
    support::RemoveTree(
        L"C:\\verificar-m\x00f3"
        L"dulos");
}

// The modules a station must have: those named, or all twelve (/todos), are
// the ones reported, and one whose path file is absent needs an
// administrator, as a property misspelled at the install leaves it. Named
// none, all twelve are reported and an absent one is a module not used.
TEST(Verificar, TheModulesAStationMustHaveMustBeSet) {
    support::RemoveTree(kModules);
    ASSERT_TRUE(CreateDirectoryA(kModules.c_str(), nullptr));
    MakeModule(support::Wide(kModules) + L"\\Tavrelin.exe");
    FreshFolder();
    ASSERT_TRUE(support::WriteBytes(kPathFile, kModules + "\\Tavrelin.exe\r\n"));
    const struct {
        const wchar_t* Tail;
        DWORD ExitCode;
        size_t Modules;  // lines before the folder's
    } cases[] = {
        {L"/verificar Tavrelin", 0, 1},
        {L"/verificar Tavrelin Obrusk", 6, 2},
        {L"/verificar /todos", 6, 12},
        {L"/verificar", 0, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(support::Narrow(c.Tail));
        const Ran run = RunGravaCaminho(c.Tail);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Output;
        const std::vector<std::string> lines = ReportLines(run.Output);
        ASSERT_EQ(lines.size(), c.Modules + 1) << run.Output;
        EXPECT_EQ(lines[0].rfind("Tavrelin;ok;", 0), 0u) << lines[0];
        for (size_t i = 1; i < c.Modules; ++i) {
            const std::vector<std::string> fields = Fields(lines[i], 8);
            ASSERT_EQ(fields.size(), 8u) << lines[i];
            EXPECT_EQ(fields[3], "ausente");
            EXPECT_EQ(fields[1], c.ExitCode ? "corrigir" : "ok") << lines[i];
        }
    }
    FreshFolder();
    support::RemoveTree(kModules);
}

// The last line, on c:\zandolir itself; with /protegida, 0 requires the lock
// too. Under Wine a folder never reads back as locked: that is shown through
// the lock's own seam (lock_undo_test.cpp).
TEST(Verificar, SaysWhatTheFolderIsAndTheLockCountsOnlyWhenAsked) {
    MakeOutside();
    struct Case {
        const char* Name;
        std::wstring Tail;
        bool Absent;  // else a link
        std::string Folder;
        std::string ModuleLine;  // each of the twelve
        DWORD ExitCode;
    } cases[] = {
        {"absent", L"/verificar", true, "c:\\zandolir;ok;ausente;0;-;-", "ok;*;ausente;-;0;-;-", 0},
        {"absent, the lock required", L"/verificar /protegida", true, "c:\\zandolir;corrigir;ausente;0;-;-",
         "ok;*;ausente;-;0;-;-", 6},
        {"a link", L"/verificar", false, "c:\\zandolir;corrigir;link;0;-;-", "corrigir;*;erro;-;1920;*;-", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshFolder();
        RemoveDirectoryA(kFolder.c_str());
        if (!c.Absent) {
            ASSERT_TRUE(MakeUnixLink(kOutside, kFolder));
        }
        const Ran run = RunGravaCaminho(c.Tail);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Output;
        const std::vector<std::string> lines = ReportLines(run.Output);
        ASSERT_EQ(lines.size(), 13u) << run.Output;
        EXPECT_EQ(lines[12], c.Folder);
        const std::vector<std::string> expected = Fields(c.ModuleLine, 7);
        for (size_t i = 0; i < 12; ++i) {
            const std::vector<std::string> got = Fields(lines[i], 8);
            ASSERT_EQ(got.size(), 8u) << lines[i];
            for (size_t field = 0; field < 7; ++field)
                if (expected[field] != "*") {
                    EXPECT_EQ(got[field + 1], expected[field]) << lines[i];
                }
        }
        EXPECT_EQ(GetFileAttributesA(kFolder.c_str()) == INVALID_FILE_ATTRIBUTES, c.Absent) << "nothing made";
        if (!c.Absent) {
            EXPECT_TRUE(RemoveUnixLink(kFolder));
        }
    }
    // There and not locked: its owner named; 0 only while the lock is not required.
    FreshFolder();
    for (const bool required : {false, true}) {
        const Ran run = RunGravaCaminho(required ? L"/verificar /protegida" : L"/verificar");
        EXPECT_EQ(run.ExitCode, required ? 6u : 0u) << run.Output;
        const std::vector<std::string> lines = ReportLines(run.Output);
        ASSERT_EQ(lines.size(), 13u) << run.Output;
        const std::vector<std::string> folder = Fields(lines[12], 6);
        ASSERT_EQ(folder.size(), 6u) << lines[12];
        EXPECT_EQ(folder[1], required ? "corrigir" : "ok");
        EXPECT_EQ(folder[2], "aberta");
        EXPECT_NE(folder[5], "-") << "its owner";
        EXPECT_FALSE(folder[5].empty());
    }
    FreshFolder();
    support::RemoveTree(kOutside);
}

// Wrong arguments: the existing code and line, no report.
TEST(Verificar, RefusesWrongArgumentsAsEveryModeDoes) {
    const struct {
        const wchar_t* Tail;
        bool UnknownModule;
    } cases[] = {
        {L"/verificar Nenhum", true},
        {L"/verificar Tavrelin sobra", false},
        {L"/verificar /protegida Tavrelin", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(support::Narrow(c.Tail));
        const Ran run = RunGravaCaminho(c.Tail);
        EXPECT_EQ(run.ExitCode, 1u) << run.Output;
        EXPECT_EQ(run.Output.rfind(c.UnknownModule ? InConsoleCodePage(L"GravaCaminho: m\x00f3"
                                                                       L"dulo desconhecido: Nenhum.\r\nUso: ")
                                                   : std::string("Uso: GravaCaminho"),
                                   0),
                  0u)
            << run.Output;
    }
}

// A path in the device namespace is refused as the writes refuse it, and
// never opened: a pipe listening there is not connected to, whichever way the
// profile tests a file.
TEST(Verificar, ADevicePathIsRefusedAndNeverOpened) {
    const char kPipe[] = "\\\\.\\pipe\\zandolir-verificar-teste";
    UniqueHandle pipe(CreateNamedPipeA(kPipe, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE,
                                       PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr));
    ASSERT_NE(pipe.Get(), INVALID_HANDLE_VALUE) << GetLastError();
    UniqueHandle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED waiting = {};
    waiting.hEvent = connected.Get();
    ASSERT_FALSE(ConnectNamedPipe(pipe.Get(), &waiting));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    for (const char* module : {"Tavrelin", "Grunvadel"}) {  // by attributes, by a search
        SCOPED_TRACE(module);
        FreshFolder();
        const std::string pathFile = std::string("C:\\zandolir\\Caminho") + module + ".txt";
        ASSERT_TRUE(support::WriteBytes(pathFile, std::string(kPipe) + "\r\n"));
        const Ran run = RunGravaCaminho(L"/verificar " + support::Wide(module));
        EXPECT_EQ(run.ExitCode, 6u) << run.Output;
        const std::vector<std::string> lines = ReportLines(run.Output);
        ASSERT_EQ(lines.size(), 2u) << run.Output;
        EXPECT_EQ(lines[0],
                  InConsoleCodePage(support::Wide(std::string(module) + ";corrigir;" + pathFile +
                                                  ";recusado;-;0;nomeia um dispositivo ou um pipe, n") +
                                    L"\x00e3o um arquivo;" + support::Wide(kPipe)));
    }
    EXPECT_EQ(WaitForSingleObject(connected.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the report connected to the pipe";
    CancelIo(pipe.Get());
    FreshFolder();
}

// ---- The report's account and bound, through the act's seams ---------------

// The module tests the act makes, seen through a stand-in for the file test
// of the newer generation: how many, and how many while impersonating.
std::atomic<int> g_moduleTests, g_impersonatedTests;
decltype(&GetFileAttributesA) g_realGetFileAttributes;
DWORD WINAPI CountingGetFileAttributes(LPCSTR name) {
    ++g_moduleTests;
    HANDLE token = nullptr;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        ++g_impersonatedTests;
        CloseHandle(token);
    }
    return g_realGetFileAttributes(name);
}

// Tavrelin's path file naming a module that is there.
void ArrangePresentModule() {
    FreshFolder();
    support::RemoveTree(kModules);
    ASSERT_TRUE(CreateDirectoryA(kModules.c_str(), nullptr));
    MakeModule(support::Wide(kModules) + L"\\Tavrelin.exe");
    ASSERT_TRUE(support::WriteBytes(kPathFile, kModules + "\\Tavrelin.exe\r\n"));
}

// Run as a person, the report tests as itself. Run as a service, it tests
// impersonating the console's user, or not at all: with nobody logged on, or
// a token it cannot impersonate, the module is said untested, never tested
// as the computer. (Wine gives no token apart from the caller's: the
// console user's is a copy of this process's token here.)
TEST(VerificarConta, AServiceTestsAsTheConsoleUserOrNotAtAll) {
    ArrangePresentModule();
    HANDLE own = nullptr;
    ASSERT_TRUE(
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE, &own));
    UniqueHandle ownToken(own);
    UniqueHandle notAToken(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const struct {
        const char* Name;
        TestAccount Account;
        HANDLE ConsoleUser;
        ModuleState State;
        int Tests, Impersonated;
    } cases[] = {
        {"a person", {Caller::Person, 0}, nullptr, ModuleState::Present, 1, 0},
        {"a service, the console user's token",
         {Caller::Service, 0},
         ownToken.Get(),
         ModuleState::Present,
         1,
         1},
        {"a service, nobody at the console",
         {Caller::Service, kNoConsoleUserCode},
         nullptr,
         ModuleState::Untested,
         0,
         0},
        {"a service, a token that cannot be impersonated",
         {Caller::Service, 0},
         notAToken.Get(),
         ModuleState::Untested,
         0,
         0},
    };
    ImportPatch<decltype(&GetFileAttributesA)> counting("kernel32.dll", "GetFileAttributesA",
                                                        CountingGetFileAttributes);
    ASSERT_TRUE(counting.Placed());
    g_realGetFileAttributes = counting.Real();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        g_moduleTests = g_impersonatedTests = 0;
        Report report;
        MakeReport(1u << static_cast<int>(ProfileId::LaunchTavrelin), c.Account, c.ConsoleUser, report);
        ASSERT_EQ(report.Count, 1u);
        EXPECT_EQ(report.Modules[0].File, PathFileState::Set);
        EXPECT_EQ(report.Modules[0].Module, c.State);
        if (c.State == ModuleState::Untested) {
            EXPECT_NE(report.Modules[0].ErrorCode, 0u) << "the reason";
        }
        EXPECT_EQ(g_moduleTests, c.Tests);
        EXPECT_EQ(g_impersonatedTests, c.Impersonated);
        EXPECT_EQ(ReportExitCode(report.Modules, 1, report.Folder, false),
                  c.State == ModuleState::Present ? ExitCode::Done : ExitCode::NeedsAdministrator);
    }
    // Here Wine runs everything as one person: the shipped program tests as itself.
    UniqueHandle consoleUser;
    EXPECT_EQ(FindTestAccount(consoleUser).Is, Caller::Person);
    EXPECT_FALSE(consoleUser.Valid());
    FreshFolder();
    support::RemoveTree(kModules);
}

// A thread that cannot be had for a module's test: the module is said
// untested, with the system's reason, rather than tested with no bound.
decltype(&CreateThread) g_realCreateThread;
std::atomic<int> g_threadsAsked;
HANDLE WINAPI OnlyTheFirstThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE start,
                                 LPVOID parameter, DWORD flags, LPDWORD id) {
    if (++g_threadsAsked > 1) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return g_realCreateThread(security, stack, start, parameter, flags, id);
}

TEST(VerificarConta, NoThreadForATestIsNoTest) {
    ArrangePresentModule();
    Report report;
    {
        ImportPatch<decltype(&CreateThread)> failing("kernel32.dll", "CreateThread", OnlyTheFirstThread);
        ASSERT_TRUE(failing.Placed());
        g_realCreateThread = failing.Real();
        g_threadsAsked = 0;
        MakeReport(1u << static_cast<int>(ProfileId::LaunchTavrelin), TestAccount{}, nullptr, report);
    }
    EXPECT_EQ(report.Modules[0].File, PathFileState::Set);
    EXPECT_EQ(report.Modules[0].Module, ModuleState::Untested);
    EXPECT_EQ(report.Modules[0].ErrorCode, static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
    FreshFolder();
    support::RemoveTree(kModules);
}

// A read of a path file that does not come back (a user's oplock on it, say)
// counts against the bound: the report comes at the bound, the path file
// said as not answered in time, the folder's line as it was found.
HANDLE g_readMayGoOn;
decltype(&ReadFile) g_realReadFile;
BOOL WINAPI StalledReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    WaitForSingleObject(g_readMayGoOn, 3 * kReportBoundMs);
    return g_realReadFile(file, buffer, size, got, overlapped);
}

TEST(VerificarConta, AStalledReadIsSaidAtTheBound) {
    ArrangePresentModule();
    UniqueHandle mayGoOn(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_readMayGoOn = mayGoOn.Get();
    Report report;
    DWORD took = 0;
    {
        ImportPatch<decltype(&ReadFile)> stalled("kernel32.dll", "ReadFile", StalledReadFile);
        ASSERT_TRUE(stalled.Placed());
        g_realReadFile = stalled.Real();
        const DWORD start = GetTickCount();
        MakeReport(1u << static_cast<int>(ProfileId::LaunchTavrelin), TestAccount{}, nullptr, report);
        took = GetTickCount() - start;
        SetEvent(mayGoOn.Get());
    }
    EXPECT_GE(took, kReportBoundMs - 100) << "it waited for the read";
    EXPECT_LT(took, kReportBoundMs + 3000) << "the report came at the bound";
    EXPECT_EQ(report.Modules[0].File, PathFileState::Unreadable);
    EXPECT_EQ(report.Modules[0].ErrorCode, kNoAnswerCode);
    EXPECT_EQ(report.Folder.State, FolderState::Open) << "the folder was looked at before the read";
    Sleep(500);  // the look goes on to its end on its own block
    FreshFolder();
    support::RemoveTree(kModules);
}

// ---- GravaCaminho /verificar on the test file server (its own fixture) -----

#ifdef FILE_SERVER_STATE
const std::string kServerState = FILE_SERVER_STATE;

// How many lookups the share has been asked since the server started.
long Lookups(const std::string& share) {
    const std::optional<std::string> count = support::ReadBytes(kServerState + "\\counts\\" + share);
    return count ? std::strtol(count->c_str(), nullptr, 10) : -1;
}

// The dead share's delay per lookup for as long as this lives.
struct DeadShare {
    explicit DeadShare(const std::string& state) { EXPECT_TRUE(support::WriteBytes(control, state + "\n")); }
    ~DeadShare() { EXPECT_TRUE(support::WriteBytes(control, was)); }
    const std::string control = kServerState + "\\control\\morto";
    const std::string was = support::ReadBytes(control).value_or("off 400\n");
};

// Each path file of `only` (all when empty) naming its module on the dead share.
void PointAtTheDeadShare(const std::string& only = "") {
    FreshFolder();
    for (const PathFileModule& profile : kPathFileModules) {
        const std::string module = profile.Deliverable + 6;
        if (only.empty() || module == only) {
            ASSERT_TRUE(
                support::WriteBytes(profile.PathFileName, "\\\\servidor\\morto\\" + module + ".exe\r\n"));
        }
    }
}

// A server that is off as the test server has it (400 ms a lookup, then
// "host is down"): the launcher's test gives up within the bound, and the
// module is reported as not there, with the system's code.
TEST(VerificarServidor, ADeadServerIsReportedWithinTheBound) {
    DeadShare off("off 400");
    PointAtTheDeadShare("Tavrelin");
    const long before = Lookups("morto");
    const DWORD start = GetTickCount();
    const Ran run = RunGravaCaminho(L"/verificar Tavrelin");
    const DWORD took = GetTickCount() - start;
    EXPECT_EQ(run.ExitCode, 6u) << run.Output;
    const std::vector<std::string> lines = ReportLines(run.Output);
    ASSERT_EQ(lines.size(), 2u) << run.Output;
    const std::vector<std::string> fields = Fields(lines[0], 8);
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_EQ(fields[1], "corrigir");
    EXPECT_EQ(fields[4], "ausente") << lines[0];
    EXPECT_NE(fields[5], "0") << "the system's code for the server";
    EXPECT_EQ(fields[7], "\\\\servidor\\morto\\Tavrelin.exe");
    EXPECT_GT(Lookups("morto"), before) << "the module was looked for on the server";
    EXPECT_LT(took, kReportBoundMs) << "answered before the bound";
    FreshFolder();
}

// All twelve on a server each of whose lookups waits longer than the bound:
// they wait side by side, so the run ends after one bound, where twelve
// waits one after another would take twelve lookups at least (three minutes).
TEST(VerificarServidor, TwelveWaitsOnADeadServerCostOneBound) {
    constexpr DWORD kLookup = 15000;
    static_assert(kLookup > kReportBoundMs);
    DeadShare off("off " + std::to_string(kLookup));
    PointAtTheDeadShare();
    const long before = Lookups("morto");
    const DWORD start = GetTickCount();
    const Ran run = RunGravaCaminho(L"/verificar");
    const DWORD took = GetTickCount() - start;
    EXPECT_EQ(run.ExitCode, 6u) << run.Output;
    const std::vector<std::string> lines = ReportLines(run.Output);
    ASSERT_EQ(lines.size(), 13u) << run.Output;
    for (size_t i = 0; i < 12; ++i) {
        const std::vector<std::string> fields = Fields(lines[i], 8);
        ASSERT_EQ(fields.size(), 8u) << lines[i];
        EXPECT_EQ(fields[4], "sem-resposta") << lines[i];
        EXPECT_EQ(fields[5], "1460") << lines[i];
    }
    // The system asks for the share once for all twelve, so the count
    // shows that the server was asked, and the time that nobody waited in turn.
    EXPECT_GT(Lookups("morto"), before) << "the modules were looked for on the server";
    EXPECT_GE(took, kReportBoundMs) << "it waited for the bound";
    EXPECT_LT(took, 2 * kReportBoundMs) << "one bound, not twelve";
    FreshFolder();
}
#endif

}  // namespace
