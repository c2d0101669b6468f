// The twelve launchers, each run for real: everything a build profile decides
// is checked for every one of them, against the table below (written out here
// on purpose, so that a slip in profiles.def shows up as a failure).
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "launcher/texts.h"
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

struct Expected {
    const char* Deliverable;
    const char* PathFile;  // its name in C:\zandolir
    const char* WarningFile;
    const char* WarningProgram;
    const char* FilterLabel;
    int ClientWidth;
    int ClientHeight;
    bool Newer;
    const char* Title;  // the task-bar title, derived from the file name

    std::string Module() const { return std::string(Deliverable).substr(std::strlen("Launch")); }
};

void PrintTo(const Expected& expected, std::ostream* out) { *out << expected.Deliverable; }

// clang-format off
const Expected kTwelve[] = {
    {"LaunchTavrelin",  "CaminhoTavrelin.txt",  "CaminhoTavrelin.txt",  "Grunvadel.exe", "Istrova",   115, 44, true,  "Launchtavrelin"},
    {"LaunchObrusk",    "CaminhoObrusk.txt",    "CaminhoObrusk.txt",    "Grunvadel.exe", "Istrova",   115, 44, true,  "Launchobrusk"},
    {"LaunchFeridane",  "CaminhoFeridane.txt",  "CaminhoFeridane.txt",  "Grunvadel.exe", "Istrova",   115, 44, true,  "Launchferidane"},
    {"LaunchQuillomar", "CaminhoQuillomar.txt", "CaminhoQuillomar.txt", "Grunvadel.exe", "Istrova",   115, 44, true,  "Launchquillomar"},
    {"LaunchSarnovel",  "CaminhoSarnovel.txt",  "CaminhoSarnovel.txt",  "Grunvadel.exe", "Istrova",   115, 44, true,  "Launchsarnovel"},
    {"LaunchHemvisto",  "CaminhoHemvisto.txt",  "CaminhoHemvisto.txt",  "Hemvisto.exe",  "Hemvisto",  115, 1,  false, "Launchhemvisto"},
    {"LaunchDravelo",   "CaminhoDravelo.txt",   "CaminhoDravelo.txt",   "Dravelo.exe",   "Dravelo",   115, 1,  false, "Launchdravelo"},
    {"LaunchYmberlan",  "CaminhoYmberlan.txt",  "CaminhoYmberlan.txt",  "Ymberlan.exe",  "Pellanor",  122, 1,  false, "Launchymberlan"},
    {"LaunchPellanor",  "CaminhoPellanor.txt",  "CaminhoPellanor.txt",  "Pellanors.exe", "Pellanor",  115, 1,  false, "Launchpellanor"},
    {"LaunchGrunvadel", "CaminhoGrunvadel.txt", "CaminhoGrunvadel.txt", "Grunvadel.exe", "Istrova",   115, 44, false, "Launchgrunvadel"},
    {"LaunchIstrova",   "CaminhoIstrova.txt",   "CaminhoIstrovva.txt",  "Istrovva.exe",  "Istrova",   115, 44, false, "Launchistrova"},
    {"LaunchWexmandil", "CaminhoWexmandil.txt", "CaminhoWexmandil.txt", "Dravelo.exe",   "Wexmandil", 115, 1,  false, "Launchwexmandil"},
};
// clang-format on

const std::string kModuleFolder = "C:\\e2e-profiles";
// The open-file dialog's file-type list (Wine's id, see WINE.md).
constexpr int kFileTypes = 0x470;  // cmb1

std::string ModulePath(const Expected& profile) { return kModuleFolder + "\\" + profile.Module() + ".exe"; }
std::string PathFileOf(const Expected& profile) { return kFolder + "\\" + profile.PathFile; }

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

// The program a probe's log line names: its command line, quotes taken off.
std::string ProgramOf(const std::string& logLine) {
    std::string commandLine = CommandLineOf(logLine);
    if (commandLine.size() >= 2 && commandLine.front() == '"' && commandLine.back() == '"')
        return commandLine.substr(1, commandLine.size() - 2);
    return commandLine;
}

// The names of the files in the path files' folder, sorted.
std::vector<std::string> PathFilesPresent() {
    std::vector<std::string> names = NamesIn(kFolder);
    std::erase_if(names, [](const std::string& name) {
        return (GetFileAttributesA((kFolder + "\\" + name).c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
    });
    return names;
}

// The window that carries the run's task-bar button: top-level, visible,
// unowned and not a tool window.
std::vector<Window> TaskBarWindows(Process& run) {
    std::vector<Window> found;
    for (const Window& window : run.VisibleWindows())
        if (!window.Owner && !(window.ExStyle & WS_EX_TOOLWINDOW)) found.push_back(window);
    return found;
}

// The launcher's own small window (hidden until its decision is made): the
// owned top-level window that is not a box or dialog.
std::optional<Window> LauncherWindow(Process& run) {
    for (const Window& window : run.AllWindows())
        if (window.Owner && window.ClassName != "#32770") return window;
    return std::nullopt;
}

class EveryProfile : public ::testing::TestWithParam<Expected> {
protected:
    void SetUp() override {
        ResetPathFiles();
        ASSERT_TRUE(RemoveTree(kModuleFolder));
        ASSERT_TRUE(CreateDirectoryA(kModuleFolder.c_str(), nullptr));
        ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), ModulePath(GetParam())));
    }
    void Configure(const std::string& line) {
        ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        ASSERT_TRUE(WriteBytes(PathFileOf(GetParam()), line + "\r\n"));
    }
};

TEST_P(EveryProfile, FirstRunWarningNamesItsOwnFileAndProgram) {
    const Expected& profile = GetParam();
    Process run(LauncherPath(profile.Deliverable));
    ASSERT_TRUE(run.Started());
    std::optional<Box> warning = WaitForBox(run);
    ASSERT_TRUE(warning);
    std::vector<std::string> lines = Split(warning->Text, '\r');
    ASSERT_EQ(lines.size(), 4u) << warning->Text;
    EXPECT_EQ(lines[1], std::string(10, ' ') + "Arquivo " + profile.WarningFile + " n\xE3o encontrado");
    EXPECT_EQ(lines[3], std::string(16, ' ') + "o caminho do Execut\xE1vel " + profile.WarningProgram);
}

TEST_P(EveryProfile, OpenFileDialogFiltersWithItsOwnLabel) {
    const Expected& profile = GetParam();
    Process run(LauncherPath(profile.Deliverable));
    std::optional<Box> warning = WaitForBox(run);
    ASSERT_TRUE(warning);
    Press(warning->Frame.Handle, IDOK);
    std::optional<Box> dialog = WaitForBox(run, kPatience, warning->Frame.Handle);
    ASSERT_TRUE(dialog && IsFileDialog(dialog->Frame.Handle));
    std::vector<std::string> expected{std::string("Executavel ") + profile.FilterLabel + "  (*.exe)",
                                      "Executaveis"};
    EXPECT_EQ(FileTypes(dialog->Frame.Handle), expected);
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog->Frame.Handle, kFileTypes), CB_GETCURSEL, 0, 0), 0);
}

TEST_P(EveryProfile, KeepsItsOwnPathFileAndConfiguresNoOther) {
    const Expected& profile = GetParam();
    const std::string module = ModulePath(profile);
    {
        Process first(LauncherPath(profile.Deliverable));
        std::optional<Box> warning = WaitForBox(first);
        ASSERT_TRUE(warning);
        Press(warning->Frame.Handle, IDOK);
        std::optional<Box> dialog = WaitForBox(first, kPatience, warning->Frame.Handle);
        ASSERT_TRUE(dialog && IsFileDialog(dialog->Frame.Handle));
        ASSERT_TRUE(ChooseFile(dialog->Frame.Handle, module));
        ASSERT_TRUE(WaitUntilClosed(dialog->Frame.Handle));
        std::optional<Box> notice = WaitForBox(first);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->Text, kReopenNotice);
        EXPECT_EQ(notice->Caption, profile.Title);
        // Posted, as a real click is: the notice's own loop wakes for it.
        ASSERT_TRUE(PostMessageA(GetDlgItem(notice->Frame.Handle, IDOK), BM_CLICK, 0, 0));
        EXPECT_EQ(first.WaitForExit(), 0u);
    }
    EXPECT_EQ(PathFilesPresent(), std::vector<std::string>{profile.PathFile});
    EXPECT_EQ(ReadBytes(PathFileOf(profile)), module + "\r\n");
    EXPECT_TRUE(ProbeLog(module).empty()) << "the first run started the module";

    Process second(LauncherPath(profile.Deliverable));
    EXPECT_EQ(second.WaitForExit(), 0u);
    std::vector<std::string> started = WaitForProbeLog(module);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(ProgramOf(started[0]), module);
}

TEST_P(EveryProfile, WindowHasItsOwnSizeAndPlace) {
    const Expected& profile = GetParam();
    Process run(LauncherPath(profile.Deliverable));
    // While the first box is up, the launcher's window exists, still hidden,
    // where and as large as it will show.
    ASSERT_TRUE(WaitForBox(run));
    std::optional<Window> window = LauncherWindow(run);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Client.right - window->Client.left, profile.ClientWidth);
    EXPECT_EQ(window->Client.bottom - window->Client.top, profile.ClientHeight);
    EXPECT_EQ(window->Frame.right - window->Frame.left, profile.ClientWidth) << "a border";
    EXPECT_EQ(window->Frame.bottom - window->Frame.top, profile.ClientHeight) << "a border or caption";
    if (profile.Newer) {
        EXPECT_EQ(window->Frame.left, 0);
        EXPECT_EQ(window->Frame.top, 0);
    } else {
        EXPECT_EQ(window->Frame.left, 396);
        EXPECT_EQ(window->Frame.top, 260);
    }
}

TEST_P(EveryProfile, TaskBarTitleComesFromItsFileName) {
    const Expected& profile = GetParam();
    Process run(LauncherPath(profile.Deliverable));
    std::optional<Box> warning = WaitForBox(run);
    ASSERT_TRUE(warning);
    std::vector<Window> buttons = TaskBarWindows(run);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].Text, profile.Title);
    EXPECT_EQ(warning->Frame.Owner, buttons[0].Handle);
}

// A module file dated before 1980: the attribute test of the newer generation
// finds it, the search test of the older one turns it away.
TEST_P(EveryProfile, FileTestFollowsItsGeneration) {
    const Expected& profile = GetParam();
    const std::string module = ModulePath(profile);
    ASSERT_TRUE(SetWriteYear(module, 1975)) << "a moment no DOS date can hold";
    Configure(module);
    Process run(LauncherPath(profile.Deliverable));
    if (profile.Newer) {
        std::vector<Window> shown;
        EXPECT_EQ(run.WaitForExit(kPatience, &shown), 0u);
        for (const Window& window : shown) EXPECT_NE(window.ClassName, "#32770") << window.Text;
        EXPECT_EQ(WaitForProbeLog(module).size(), 1u);
    } else {
        std::optional<Box> warning = WaitForBox(run);
        ASSERT_TRUE(warning);
        EXPECT_NE(warning->Text.find("O sistema n\xE3o pode ser iniciado."), std::string::npos)
            << warning->Text;
        Press(warning->Frame.Handle, IDOK);
        EXPECT_EQ(run.WaitForExit(), 1u);
        EXPECT_TRUE(ProbeLog(module).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Twelve, EveryProfile, ::testing::ValuesIn(kTwelve),
                         [](const ::testing::TestParamInfo<Expected>& info) {
                             return std::string(info.param.Deliverable);
                         });

TEST(TwelveLaunchers, StartedAtOnceEachStartsItsOwnModule) {
    ResetPathFiles();
    ASSERT_TRUE(RemoveTree(kModuleFolder));
    ASSERT_TRUE(CreateDirectoryA(kModuleFolder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr));
    for (const Expected& profile : kTwelve) {
        ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), ModulePath(profile)));
        ASSERT_TRUE(WriteBytes(PathFileOf(profile), ModulePath(profile) + "\r\n"));
    }
    std::vector<std::unique_ptr<Process>> runs;
    for (const Expected& profile : kTwelve)
        runs.push_back(std::make_unique<Process>(LauncherPath(profile.Deliverable)));
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i]->WaitForExit(), 0u) << kTwelve[i].Deliverable;
    for (const Expected& profile : kTwelve) {
        std::vector<std::string> started = WaitForProbeLog(ModulePath(profile));
        ASSERT_EQ(started.size(), 1u) << profile.Deliverable;
        EXPECT_EQ(ProgramOf(started[0]), ModulePath(profile)) << profile.Deliverable;
    }
}

}  // namespace
