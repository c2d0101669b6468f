// What the user meets, in order, for each state of the path file and each
// answer the user gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "profiles/profiles.h"
#include "tests/unit/fake_shell.h"

namespace {

using Events = std::vector<std::string>;

const char kPathFile[] = "C:\\zandolir\\CaminhoTavrelin.txt";
const char kModule[] = "S:\\app\\Tavrelin.exe";

std::string NotStarted() {
    ByteString text;
    BuildNotStartedWarning(text);
    return std::string("warning:") + text.CStr();
}

std::string FirstRun(const Profile& profile) {
    ByteString text;
    BuildFirstRunWarning(profile, text);
    return std::string("warning:") + text.CStr();
}

std::string Dialog(const Profile& profile) {
    ByteString filter;
    BuildDialogFilter(profile, filter);
    return std::string("dialog:") + filter.CStr();
}

class LaunchDecision : public ::testing::Test {
protected:
    void SetUp() override {
        FakeShell::Reset();
        fake().AddFolder("c:\\zandolir");
        CaminhoExe.Clear();
    }

    static FakeShell& fake() { return FakeShell::Current(); }

    // A run of the launcher from creation to the end of the show handler;
    // returns what the user met, folder creation left out.
    Events Run(const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin)) {
        TFrmChama form(profile);
        form.FormCreate(&form);
        form.FormShow(&form);
        Events met;
        for (const std::string& event : fake().Events)
            if (event.rfind("mkdir:", 0) != 0) met.push_back(event);
        return met;
    }
};

TEST_F(LaunchDecision, ConfiguredStartsTheModuleSilentlyEndRequestFirst) {
    fake().AddFile(kPathFile, std::string(kModule) + "\r\nnotes\r\n");
    fake().AddFile(kModule, "MZ");
    EXPECT_EQ(Run(), (Events{"end:0", std::string("start:") + kModule}));
    EXPECT_STREQ(ArquivoCaminho.CStr(), kPathFile);
    EXPECT_STREQ(CaminhoExe.CStr(), kModule);
}

TEST_F(LaunchDecision, NoModuleToStartWarnsAndEnds) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty path file", ""},
        {"path file starting with CR LF", std::string("\r\n") + kModule},
        {"module missing", "S:\\off\\line.exe\r\n"},
        {"path names a folder", "S:\\app\r\n"},
        {"trailing space kept", std::string(kModule) + " \r\n"},
    };
    for (const auto& [name, contents] : cases) {
        SetUp();
        fake().AddFile(kPathFile, contents);
        fake().AddFile(kModule, "MZ");
        fake().AddFolder("S:\\app");
        EXPECT_EQ(Run(), (Events{NotStarted(), "end:1"})) << name;
        EXPECT_EQ(fake().Entries[kPathFile].Bytes, contents) << name << ": the path file is never rewritten";
    }
}

TEST_F(LaunchDecision, AStartThatFailsWarnsAndEndsWithOne) {
    fake().AddFile(kPathFile, std::string(kModule) + "\r\n");
    fake().AddFile(kModule, "not a program");
    fake().StartSucceeds = false;
    EXPECT_EQ(Run(), (Events{"end:0", std::string("start:") + kModule, NotStarted(), "end:1"}));
}

TEST_F(LaunchDecision, FirstRunConfirmedSavesThePathAndEndsAfterTheNotice) {
    const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin);
    fake().DialogAnswer = kModule;
    EXPECT_EQ(Run(),
              (Events{FirstRun(profile), Dialog(profile), std::string("notice:") + kReopenNotice, "end:0"}));
    EXPECT_EQ(fake().Entries[kPathFile].Bytes, std::string(kModule) + "\r\n");
    EXPECT_TRUE(CaminhoExe.Empty()) << "the saved path is read on the next run, not this one";
}

TEST_F(LaunchDecision, FirstRunWithoutAPathWarnsNotStartedAndWritesNothing) {
    const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin);
    for (std::optional<std::string> answer : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        SetUp();
        fake().DialogAnswer = answer;
        EXPECT_EQ(Run(), (Events{FirstRun(profile), Dialog(profile), NotStarted(), "end:1"}))
            << (answer ? "confirmed empty" : "cancelled");
        EXPECT_FALSE(fake().Has(kPathFile));
    }
}

TEST_F(LaunchDecision, FirstRunNameOutsideTheCodePageIsStoredByItsShortName) {
    const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin);
    fake().DialogNameNotInCodePage = true;
    fake().DialogShortName = "S:\\APP\\____~L51.EXE";
    EXPECT_EQ(Run(),
              (Events{FirstRun(profile), Dialog(profile), std::string("notice:") + kReopenNotice, "end:0"}));
    EXPECT_EQ(fake().Entries[kPathFile].Bytes, "S:\\APP\\____~L51.EXE\r\n");
}

TEST_F(LaunchDecision, FirstRunNameThatFitsIsStoredEvenWhenAShortNameExists) {
    fake().DialogAnswer = kModule;
    fake().DialogShortName = "S:\\APP\\TAVREL~1.EXE";
    Run();
    EXPECT_EQ(fake().Entries[kPathFile].Bytes, std::string(kModule) + "\r\n");
}

TEST_F(LaunchDecision, FirstRunNameNoCodePageNameCanHoldIsRefusedAndNothingWritten) {
    const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin);
    fake().DialogNameNotInCodePage = true;
    EXPECT_EQ(Run(), (Events{FirstRun(profile), Dialog(profile),
                             std::string("warning:") + kNameNotHeldWarning, "end:1"}));
    EXPECT_FALSE(fake().Has(kPathFile)) << "the next run asks again";
}

TEST_F(LaunchDecision, FirstRunWriteErrorsAreReportedAndLeaveNoFile) {
    const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin);
    struct Case {
        const char* Name;
        uint32_t CreateError, WriteError;
        const char* Report;
    } cases[] = {
        {"folder missing", 3, 0, "error:Invalid filename"},
        {"access denied", 5, 0, "error:File access denied"},
        {"disk full while writing", 0, 112, "error:I/O error 112"},
    };
    for (const Case& c : cases) {
        SetUp();
        fake().DialogAnswer = kModule;
        fake().CreateForWriteError = c.CreateError;
        fake().WriteError = c.WriteError;
        EXPECT_EQ(Run(), (Events{FirstRun(profile), Dialog(profile), c.Report, "end:2"})) << c.Name;
        EXPECT_FALSE(fake().Has(kPathFile)) << c.Name;
    }
}

TEST_F(LaunchDecision, AFolderWithThePathFilesNameIsAFirstRunWhoseWriteIsDenied) {
    const Profile& profile = ProfileOf(ProfileId::LaunchTavrelin);
    fake().AddFolder(kPathFile);
    fake().DialogAnswer = kModule;
    EXPECT_EQ(Run(), (Events{FirstRun(profile), Dialog(profile), "error:File access denied", "end:2"}));
    EXPECT_TRUE(fake().Entries[kPathFile].Directory);
}

TEST_F(LaunchDecision, APathFileThatCannotBeReadIsReported) {
    fake().AddFile(kPathFile, std::string(kModule) + "\r\n");
    fake().OpenForReadError = 32;
    EXPECT_EQ(Run(), (Events{"error:I/O error 32", "end:2"}));
}

TEST_F(LaunchDecision, TheFolderIsCreatedWhenMissingAndItsFailureIsLeftToTheWrite) {
    FakeShell::Reset();
    fake().FolderCreatable = false;
    fake().DialogAnswer = kModule;
    fake().CreateForWriteError = 3;  // what the system says with the folder missing
    Events met = Run();
    EXPECT_EQ(fake().Events.front(), "mkdir:c:\\zandolir");
    EXPECT_EQ(met.back(), "end:2");
    EXPECT_EQ(met[met.size() - 2], "error:Invalid filename");
}

TEST_F(LaunchDecision, OlderGenerationTestsTheModulesTimeToo) {
    const Profile& grunvadel = ProfileOf(ProfileId::LaunchGrunvadel);
    fake().AddFile("C:\\zandolir\\CaminhoGrunvadel.txt", std::string(kModule) + "\r\n");
    fake().AddFile(kModule, "MZ", 2150);
    EXPECT_EQ(Run(grunvadel), (Events{NotStarted(), "end:1"}));
}

TEST_F(LaunchDecision, EachProfileUsesItsOwnPathFile) {
    for (const Profile& profile : kProfiles) {
        SetUp();
        fake().AddFile(profile.PathFileName, std::string(kModule) + "\r\n");
        fake().AddFile(kModule, "MZ");
        EXPECT_EQ(Run(profile).back(), std::string("start:") + kModule) << profile.Deliverable;
        EXPECT_STREQ(ArquivoCaminho.CStr(), profile.PathFileName);
    }
}

}  // namespace
