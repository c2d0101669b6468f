// Runs of the real launcher under Wine, driven as a user would.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace {

using namespace e2e;

const std::string kPathFile = kFolder + "\\CaminhoTavrelin.txt";
const std::string kModuleFolder = "C:\\e2e-modules";
const std::string kModule = kModuleFolder + "\\Tavrelin.exe";

class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPathFiles();
        RemoveTree(kModuleFolder);
        ASSERT_TRUE(CreateDirectoryA(kModuleFolder.c_str(), nullptr));
        ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kModule));
    }
    void Configure(const std::string& bytes) {
        ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(kPathFile, bytes));
    }
};

TEST_F(Launch, ConfiguredStartsTheModuleAndEndsWithZeroShowingNothing) {
    Configure(kModule + "\r\n");
    Process run(LauncherPath("LaunchTavrelin"));
    ASSERT_TRUE(run.Started());
    std::vector<Window> shown;
    EXPECT_EQ(run.WaitForExit(kPatience, &shown), 0u);
    for (const Window& window : shown)
        EXPECT_NE(window.ClassName, "#32770") << "a box or dialog appeared: " << window.Text;
    // The probe ends by itself; give it the moment it needs to write.
    for (int i = 0; i < 100 && ProbeLog(kModule).empty(); ++i) Sleep(50);
    EXPECT_EQ(ProbeLog(kModule).size(), 1u);
    EXPECT_EQ(ReadBytes(kPathFile), kModule + "\r\n");
}

}  // namespace
