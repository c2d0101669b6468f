// Runs of the real launcher with a path file in place, driven as a user would:
// the module is started, or the user is told that it cannot be.
#include <gtest/gtest.h>

#include "tests/e2e/fixture.h"

namespace {

using namespace e2e;

const std::string kPathFile = kFolder + "\\CaminhoTavrelin.txt";

class Launch : public LauncherTest {};

TEST_F(Launch, ConfiguredStartsTheModuleAndEndsWithZeroShowingNothing) {
    Configure(Tavrelin(), kModule + "\r\n");
    Process run(LauncherPath("LaunchTavrelin"));
    ASSERT_TRUE(run.Started());
    std::vector<Window> shown;
    EXPECT_EQ(run.WaitForExit(kPatience, &shown), 0u);
    for (const Window& window : shown)
        EXPECT_NE(window.ClassName, "#32770") << "a box or dialog appeared: " << window.Text;
    // The probe ends by itself; give it the moment it needs to write.
    EXPECT_EQ(WaitForProbeLog(kModule).size(), 1u);
    EXPECT_EQ(ReadBytes(kPathFile), kModule + "\r\n");
}

// Runs that start the module: exit code 0, no box, exactly one program
// started, the one the path names, as its quoted path.
struct Started {
    const char* Name;
    std::string Module;     // where the probe is put, and what the path file names
    std::string Arguments;  // the launcher's own command line
    std::string Decoy;      // a program that an unquoted start would run instead
};

const Started kStarted[] = {
    {"configured", kModule, "", ""},
    {"launcher arguments ignored", kModule, "/x \"C:\\e2e-modules\\Other.exe\" -y", ""},
    // C:\Program Files\Zandolir e2e\Tavrelin.exe, unquoted, would run C:\Program.exe.
    {"path with spaces", "C:\\Program Files\\Zandolir e2e\\Tavrelin.exe", "", "C:\\Program.exe"},
};

TEST_F(Launch, StartsExactlyTheModuleThePathNames) {
    for (const Started& c : kStarted) {
        SCOPED_TRACE(c.Name);
        SetUp();
        const std::string folder = c.Module.substr(0, c.Module.rfind('\\'));
        if (!Exists(folder)) {
            ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        }
        ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), c.Module));
        if (!c.Decoy.empty()) {
            ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), c.Decoy));
        }
        Configure(Tavrelin(), c.Module + "\r\nnotes\r\n");

        Process run(LauncherPath("LaunchTavrelin"), SW_SHOWNORMAL, c.Arguments, kWorkFolder);
        ASSERT_TRUE(run.Started());
        std::vector<Window> shown;
        EXPECT_EQ(run.WaitForExit(kPatience, &shown), 0u);
        for (const Window& window : shown) EXPECT_NE(window.ClassName, "#32770") << window.Text;
        EXPECT_TRUE(run.WaitForEverythingItStarted()) << run.StillRunning();
        EXPECT_EQ(ProbeLog(c.Module), std::vector<std::string>{StartedAsUserWould(c.Module)});
        if (!c.Decoy.empty()) {
            EXPECT_FALSE(Exists(c.Decoy + ".log")) << c.Decoy << " was started";
        }
        EXPECT_EQ(ReadBytes(kPathFile), c.Module + "\r\nnotes\r\n");

        if (!c.Decoy.empty()) {
            EXPECT_TRUE(RemoveTree(c.Decoy) && RemoveTree(c.Decoy + ".log"));
        }
        if (folder != kModuleFolder) {
            EXPECT_TRUE(RemoveTree(folder));
        }
    }
}

// Runs that cannot start the module: the not-started warning stays until the
// user presses OK, nothing is started, the exit code is 1.
struct NotStarted {
    const char* Name;
    std::string Contents;
};

const NotStarted kNotStarted[] = {
    {"empty path file", ""},
    {"path names a folder", kModuleFolder + "\r\n"},
    {"module missing", kModuleFolder + "\\Missing.exe\r\n"},
    // The file test passes; the start itself fails, after the end was requested.
    {"not a program", kModuleFolder + "\\Notes.exe\r\n"},
};

TEST_F(Launch, WarnsWhenTheModuleCannotBeStarted) {
    for (const NotStarted& c : kNotStarted) {
        SCOPED_TRACE(c.Name);
        SetUp();
        ASSERT_TRUE(WriteBytes(kModuleFolder + "\\Notes.exe", "Isto n\xE3o \xE9 um programa.\r\n"));
        Configure(Tavrelin(), c.Contents);

        Process run(LauncherPath("LaunchTavrelin"), SW_SHOWNORMAL, "", kWorkFolder);
        ASSERT_TRUE(run.Started());
        std::optional<Box> warning = WaitForBox(run);
        ExpectWarning(warning, NotStartedWarning(), ApplicationWindow(run));
        if (!warning) continue;
        // A quit requested before the box must not take it away unread.
        EXPECT_TRUE(run.WaitUntilIdle());
        EXPECT_TRUE(IsWindowVisible(warning->Frame.Handle));
        EXPECT_TRUE(run.Running());
        Acknowledge(*warning);
        EXPECT_EQ(run.WaitForExit(), 1u);
        EXPECT_TRUE(run.WaitForEverythingItStarted()) << run.StillRunning();
        EXPECT_TRUE(ProbeLog(kModule).empty());
        EXPECT_EQ(ReadBytes(kPathFile), c.Contents);
    }
}

}  // namespace
