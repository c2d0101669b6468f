// Takes pictures of what the user sees, from the real LaunchTavrelin under
// Wine, for the README: the two warnings, the open-file dialog, the reopen
// notice and the error report. Driven by scripts/screenshots.sh, which turns
// the pictures (PPM files in the folder given) into PNG files.
//
//   screenshots.exe <Windows folder for the pictures>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "profiles/profiles.h"
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

const Profile& kLauncher = ProfileOf(ProfileId::LaunchTavrelin);
const std::string kModuleFolder = "C:\\Modulos";
const std::string kModule = kModuleFolder + "\\Tavrelin.exe";

std::string g_folder;
int g_failures = 0;

void Fail(const char* what) {
    std::fprintf(stderr, "screenshots: %s\n", what);
    ++g_failures;
}

bool WritePpm(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height) {
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (uint32_t pixel : pixels) {
        bytes += static_cast<char>((pixel >> 16) & 0xFF);
        bytes += static_cast<char>((pixel >> 8) & 0xFF);
        bytes += static_cast<char>(pixel & 0xFF);
    }
    return WriteBytes(path, bytes);
}

// Takes the window's picture once it has stopped changing (it is painted
// after it appears).
void Shoot(HWND window, const char* name) {
    RECT frame{};
    std::vector<uint32_t> previous, current;
    for (int tries = 0; tries < 50; ++tries) {
        Sleep(200);
        if (!GetWindowRect(window, &frame)) break;
        current = CaptureScreen(frame);
        if (!current.empty() && current == previous) break;
        previous = current;
    }
    if (current.empty() || current != previous) return Fail(name);
    if (!WritePpm(g_folder + "\\" + name + ".ppm", current, frame.right - frame.left,
                  frame.bottom - frame.top))
        Fail(name);
}

// A first run: the warning, the dialog with the module typed in, the notice.
void FirstRun() {
    ResetPathFiles();
    Process run(LauncherPath(kLauncher.Deliverable), SW_SHOWNORMAL, "", kModuleFolder);
    std::optional<Box> warning = WaitForBox(run);
    if (!warning) return Fail("no first-run warning");
    Shoot(warning->Frame.Handle, "first-run-warning");
    Press(warning->Frame.Handle, IDOK);

    std::optional<Box> dialog = WaitForBox(run, kPatience, warning->Frame.Handle);
    if (!dialog || !IsFileDialog(dialog->Frame.Handle)) return Fail("no open-file dialog");
    WaitForPlacement(dialog->Frame.Handle, PlacedAThirdOfTheWayDown);
    TypeFileName(dialog->Frame.Handle, "Tavrelin.exe");
    Shoot(dialog->Frame.Handle, "open-file-dialog");
    Press(dialog->Frame.Handle, IDOK);

    std::optional<Box> notice = WaitForBox(run, kPatience, dialog->Frame.Handle);
    if (!notice) return Fail("no reopen notice");
    Shoot(notice->Frame.Handle, "reopen-notice");
    Press(notice->Frame.Handle, IDOK);
    if (run.WaitForExit() != 0u) Fail("the first run did not end with 0");
}

// A path file that names no program.
void NotStarted() {
    WriteBytes(kLauncher.PathFileName, "S:\\desligado\\Tavrelin.exe\r\n");
    Process run(LauncherPath(kLauncher.Deliverable), SW_SHOWNORMAL, "", kModuleFolder);
    std::optional<Box> warning = WaitForBox(run);
    if (!warning) return Fail("no not-started warning");
    Shoot(warning->Frame.Handle, "not-started-warning");
    Press(warning->Frame.Handle, IDOK);
    if (run.WaitForExit() != 1u) Fail("the not-started run did not end with 1");
}

// A path file that another program holds open.
void ErrorReport() {
    UniqueFile held(CreateFileA(kLauncher.PathFileName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!held.Valid()) return Fail("cannot hold the path file");
    Process run(LauncherPath(kLauncher.Deliverable), SW_SHOWNORMAL, "", kModuleFolder);
    std::optional<Box> report = WaitForBox(run);
    if (report) {
        Shoot(report->Frame.Handle, "error-report");
        Press(report->Frame.Handle, IDOK);
        if (run.WaitForExit() != 2u) Fail("the error report did not end with 2");
    } else {
        Fail("no error report");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshots.exe <folder for the pictures>\n");
        return 2;
    }
    g_folder = argv[1];
    RemoveTree(kModuleFolder);
    CreateDirectoryA(kModuleFolder.c_str(), nullptr);
    CopyProgram(BinPath("module_probe.exe"), kModule);
    // Without a folder used last, the dialog opens in the launcher's current
    // folder, the module's.
    for (const char* key : {"LastVisitedMRU", "LastVisitedPidlMRU"})
        RegDeleteKeyA(
            HKEY_CURRENT_USER,
            (std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\") + key)
                .c_str());
    FirstRun();
    NotStarted();
    ErrorReport();
    ResetPathFiles();
    RemoveTree(kModuleFolder);
    return g_failures ? 1 : 0;
}
