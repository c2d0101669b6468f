// Programs started from a folder that other people can write to (where a zip
// was unpacked, a share, the package's folder): DLLs put there under the
// names of system DLLs are never loaded, whatever the run does. Each planted
// DLL (planted.dll under another name) leaves a mark when its code runs; and
// the DLLs the programs load by name are looked at in the running program,
// which shows a load that Wine serves with its own copy of the DLL.
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off: the tool help header needs windows.h first.
#include <tlhelp32.h>
// clang-format on

#include <algorithm>
#include <string>
#include <vector>

#include "shell/dll_search.h"
#include "tests/e2e/fixture.h"

namespace {

using namespace e2e;

const std::string kPlanted = "C:\\e2e-planted";
const std::string kPathFile = kFolder + "\\CaminhoTavrelin.txt";

// Every system DLL that the programs load by name once started; and two that
// Wine loads before the program's first instruction, imm32.dll for user32 and
// version.dll for gdi32, which no program can keep out, but whose planted
// code must not run either.
std::vector<std::string> PlantedNames() {
    std::vector<std::string> names = {"imm32.dll", "version.dll"};
    for (const shell::SystemDll& dll : shell::kLoadedByName) names.push_back(dll.Name);
    return names;
}

bool SameText(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// Wine's own DLLs load these through their delayed imports, and there Wine 8
// looks beside the program whatever SetDefaultDllDirectories said, to map its
// own copy of the DLL in the end. Only a DLL loaded first by its full name
// keeps them out under Wine.
const std::vector<std::string> kDelayedByWine = {"rpcrt4.dll", "combase.dll", "ole32.dll", "msimg32.dll"};

// The programs run: the shipped one, and the same as it runs where the system
// cannot restrict the search.
struct Launcher {
    const char* Name;
    std::string Program;
    std::vector<std::string> FromAnywhere;  // the DLLs whose folder is not looked at
};

const Launcher kLaunchers[] = {
    {"shipped", "LaunchTavrelin.exe", kDelayedByWine},
    {"without SetDefaultDllDirectories", "xp_search_launcher.exe", {}},
};

class PlantedDlls : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        ASSERT_TRUE(RemoveTree(kPlanted));
        ASSERT_TRUE(CreateDirectoryA(kPlanted.c_str(), nullptr));
        for (const std::string& name : PlantedNames())
            ASSERT_TRUE(CopyProgram(BinPath("planted.dll"), kPlanted + "\\" + name)) << name;
    }
    void TearDown() override {
        LauncherTest::TearDown();
        RemoveTree(kPlanted);
    }

    // A copy of the program in the planted folder.
    static std::string Beside(const std::string& program) {
        std::string copy = kPlanted + "\\" + program;
        EXPECT_TRUE(CopyProgram(BinPath(program), copy)) << program;
        return copy;
    }

    // The planted DLLs whose code ran, and in which program.
    static std::vector<std::string> Ran() {
        std::vector<std::string> ran;
        for (const std::string& name : PlantedNames()) {
            if (std::optional<std::string> by = ReadBytes(kPlanted + "\\" + name + ".loaded"))
                ran.push_back(name + " in " + *by);
        }
        return ran;
    }

    // The DLLs of a running program that it loads by name (but those of
    // `anywhere`) and are not the system folder's: "name from where".
    static std::vector<std::string> NotFromTheSystemFolder(DWORD pid,
                                                           const std::vector<std::string>& anywhere) {
        char system[MAX_PATH];
        UINT length = GetSystemDirectoryA(system, MAX_PATH);
        EXPECT_TRUE(length > 0 && length < MAX_PATH);
        std::vector<std::string> found;
        UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid));
        EXPECT_TRUE(snapshot.Valid()) << "error " << GetLastError();
        MODULEENTRY32 module{};
        module.dwSize = sizeof module;
        size_t seen = 0;
        for (BOOL more = Module32First(snapshot.Get(), &module); more;
             more = Module32Next(snapshot.Get(), &module)) {
            ++seen;
            for (const shell::SystemDll& dll : shell::kLoadedByName) {
                std::string path = module.szExePath;
                if (!SameText(module.szModule, dll.Name)) continue;
                if (std::find(anywhere.begin(), anywhere.end(), dll.Name) != anywhere.end()) continue;
                if (!SameText(path, std::string(system) + "\\" + dll.Name))
                    found.push_back(std::string(dll.Name) + " from " + path);
            }
        }
        EXPECT_GT(seen, 1u) << "the program's modules could not be listed";
        return found;
    }
};

TEST_F(PlantedDlls, NoneIsLoadedOnAFirstRunThroughTheDialog) {
    for (const Launcher& c : kLaunchers) {
        SCOPED_TRACE(c.Name);
        SetUp();
        // Started from its folder, as a double click in the unpacked zip does.
        Process run(Beside(c.Program), SW_SHOWNORMAL, "", kPlanted);
        ASSERT_TRUE(run.Started());
        std::optional<Box> warning = WaitForBox(run);
        ASSERT_TRUE(warning) << "no first-run warning";
        Acknowledge(*warning);
        std::optional<Box> dialog = WaitForBox(run, kPatience, warning->Frame.Handle);
        ASSERT_TRUE(dialog && IsFileDialog(dialog->Frame.Handle)) << "no open-file dialog";
        EXPECT_TRUE(run.WaitUntilIdle());
        EXPECT_EQ(NotFromTheSystemFolder(run.Pid(), c.FromAnywhere), std::vector<std::string>{});
        ChooseFile(dialog->Frame.Handle, kModule);

        // The run goes on as if nothing had been planted.
        std::optional<Box> notice = WaitForBox(run, kPatience, dialog->Frame.Handle);
        ASSERT_TRUE(notice) << "no notice";
        EXPECT_EQ(notice->Text, kReopenNotice);
        Acknowledge(*notice);
        EXPECT_EQ(run.WaitForExit(), 0u);
        EXPECT_EQ(ReadBytes(kPathFile), kModule + "\r\n");
        EXPECT_EQ(Ran(), std::vector<std::string>{});
    }
}

TEST_F(PlantedDlls, NoneIsLoadedOnAConfiguredRun) {
    for (const Launcher& c : kLaunchers) {
        SCOPED_TRACE(c.Name);
        SetUp();
        Configure(Tavrelin(), kModule + "\r\n");
        // Held at its start until the pause is in its thread, then held again
        // while its window is up: its first window is what loads DLLs by name.
        Process run(Beside(c.Program), SW_SHOWNORMAL, "", kPlanted, true);
        ASSERT_TRUE(run.Started());
        FormPause pause(run);
        ASSERT_TRUE(pause.Installed());
        run.Resume();
        ASSERT_TRUE(pause.WaitUntilShown()) << "the launcher's window did not appear";
        EXPECT_EQ(NotFromTheSystemFolder(run.Pid(), c.FromAnywhere), std::vector<std::string>{});
        pause.Release();
        EXPECT_EQ(run.WaitForExit(), 0u);
        EXPECT_TRUE(run.WaitForEverythingItStarted()) << run.StillRunning();
        EXPECT_EQ(ProbeLog(kModule).size(), 1u);
        EXPECT_EQ(Ran(), std::vector<std::string>{});
    }
}

// GravaCaminho run from the planted folder: its exit code.
DWORD RunGravaCaminho(const std::string& program, const std::string& arguments) {
    Process run(program, SW_SHOWNORMAL, arguments, kPlanted);
    EXPECT_TRUE(run.Started()) << "cannot start " << program << ": error " << run.StartError();
    return run.WaitForExit().value_or(0xFFFFFFFF);
}

TEST_F(PlantedDlls, NoneIsLoadedByGravaCaminho) {
    const std::string program = Beside("GravaCaminho.exe");
    EXPECT_EQ(RunGravaCaminho(program, "Tavrelin \"" + kModule + "\""), 0u);
    EXPECT_EQ(ReadBytes(kPathFile), kModule + "\r\n");
    EXPECT_EQ(RunGravaCaminho(program, "/proteger"), 0u);
    EXPECT_EQ(Ran(), std::vector<std::string>{});
}

}  // namespace
