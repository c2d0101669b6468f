// Load: the twelve launchers, twenty runs of each at once. Every run starts
// its own module, and no path file is touched. Built for a busy machine of
// two cores: nothing here is timed, the waits are only generous bounds.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "profiles/profiles.h"
#include "tests/e2e/faults.h"
#include "tests/e2e/harness.h"

namespace {

using namespace e2e;
using namespace e2e::faults;

constexpr int kRunsEach = 20;
// 240 Wine processes on two cores: minutes, not seconds, in the worst case.
constexpr DWORD kLoadPatience = 10 * 60 * 1000;

const std::string kModules = "C:\\e2e-load";

std::string ModuleOf(const Profile& profile) {
    return kModules + "\\" + profile.Deliverable + "\\Modulo.exe";
}

class Load : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean() {
        ResetPathFiles();
        RemoveTree(kModules);
    }
};

TEST_F(Load, TwelveLaunchersTwentyRunsEachAtOnceAllStartTheirModulesAndTouchNoPathFile) {
    ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(kModules.c_str(), nullptr));
    std::vector<Snapshot> before;
    for (const Profile& profile : kProfiles) {
        ASSERT_TRUE(CreateDirectoryA((kModules + "\\" + profile.Deliverable).c_str(), nullptr));
        ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), ModuleOf(profile)));
        ASSERT_TRUE(WriteBytes(profile.PathFileName, ModuleOf(profile) + "\r\n"));
        before.push_back(Take(profile.PathFileName));
    }

    // All of them started before any is waited for.
    std::vector<std::unique_ptr<Process>> runs;
    std::vector<const Profile*> runOf;
    for (int round = 0; round < kRunsEach; ++round) {
        for (const Profile& profile : kProfiles) {
            runs.push_back(std::make_unique<Process>(LauncherPath(profile.Deliverable)));
            runOf.push_back(&profile);
            ASSERT_TRUE(runs.back()->Started())
                << profile.Deliverable << " run " << round << ": error " << runs.back()->StartError();
        }
    }

    const DWORD start = GetTickCount();
    for (size_t i = 0; i < runs.size(); ++i) {
        DWORD spent = GetTickCount() - start;
        DWORD left = spent < kLoadPatience ? kLoadPatience - spent : 0;
        EXPECT_EQ(runs[i]->WaitForExit(left), 0u)
            << runOf[i]->Deliverable << " run " << i / std::size(kProfiles);
    }

    for (size_t i = 0; i < std::size(kProfiles); ++i) {
        const Profile& profile = kProfiles[i];
        std::vector<std::string> lines = WaitForProbeLog(ModuleOf(profile), kRunsEach);
        EXPECT_EQ(lines.size(), static_cast<size_t>(kRunsEach)) << profile.Deliverable;
        for (const std::string& line : lines)
            EXPECT_EQ(CommandLineOf(line), "\"" + ModuleOf(profile) + "\"")
                << profile.Deliverable << " started something else";
        EXPECT_EQ(Take(profile.PathFileName), before[i]) << profile.Deliverable << "'s path file was touched";
    }
}

}  // namespace
