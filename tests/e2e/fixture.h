// What every end-to-end case starts from: no path files, a module program
// (the probe) in a folder of its own, and the texts the user should meet,
// built by the same code the launchers use.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/texts.h"
#include "profiles/profiles.h"
#include "tests/e2e/harness.h"

namespace e2e {

inline const std::string kModuleFolder = "C:\\e2e-modules";
inline const std::string kModule = kModuleFolder + "\\Tavrelin.exe";
// The launcher's current folder, which the module must inherit.
inline const std::string kWorkFolder = kModuleFolder + "\\work";

inline const Profile& Tavrelin() { return ProfileOf(ProfileId::LaunchTavrelin); }
inline const Profile& Grunvadel() { return ProfileOf(ProfileId::LaunchGrunvadel); }

inline std::string FirstRunWarning(const Profile& profile) {
    ByteString text;
    EXPECT_TRUE(BuildFirstRunWarning(profile, text));
    return std::string(text.CStr(), text.Length());
}

inline std::string NotStartedWarning() {
    ByteString text;
    EXPECT_TRUE(BuildNotStartedWarning(text));
    return std::string(text.CStr(), text.Length());
}

// The descriptions of the dialog's file types: every other part of the filter.
inline std::vector<std::string> FileTypeDescriptions(const Profile& profile) {
    ByteString filter;
    EXPECT_TRUE(BuildDialogFilter(profile, filter));
    std::vector<std::string> parts{""};
    for (const char* c = filter.CStr(); *c; ++c) {
        if (*c == '|') parts.emplace_back();
        else parts.back() += *c;
    }
    std::vector<std::string> descriptions;
    for (size_t i = 0; i < parts.size(); i += 2) descriptions.push_back(parts[i]);
    return descriptions;
}

// How the module probe records a start by the launcher: its quoted path as the
// whole command line, and the launcher's current folder.
inline std::string StartedAsUserWould(const std::string& module) {
    return "\"" + module + "\"|" + kWorkFolder;
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPathFiles();
        RemoveTree(kModuleFolder);
        ASSERT_TRUE(CreateDirectoryA(kModuleFolder.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(kWorkFolder.c_str(), nullptr));
        ASSERT_TRUE(CopyProgram(BinPath("module_probe.exe"), kModule));
    }
    void TearDown() override {
        ResetPathFiles();
        RemoveTree(kModuleFolder);
    }

    static void Configure(const Profile& profile, const std::string& bytes) {
        if (!Exists(kFolder)) {
            ASSERT_TRUE(CreateDirectoryA(kFolder.c_str(), nullptr));
        }
        ASSERT_TRUE(WriteBytes(profile.PathFileName, bytes));
    }

    // The launcher's hidden application window, owner of all it shows.
    static HWND ApplicationWindow(Process& run) {
        std::optional<Window> application = run.FindWindowOfClass("TApplication");
        return application ? application->Handle : nullptr;
    }

    // A warning box: empty caption, the text byte for byte, warning icon, OK only.
    static void ExpectWarning(const std::optional<Box>& box, const std::string& text, HWND owner) {
        ASSERT_TRUE(box) << "no warning box";
        EXPECT_EQ(box->Caption, "");
        EXPECT_EQ(box->Text, text);
        EXPECT_STREQ(IconName(box->Icon), IconName(Icon::Warning));
        EXPECT_EQ(box->Buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(box->Frame.Owner, owner);
        EXPECT_FALSE(IsFileDialog(box->Frame.Handle));
    }

    // Presses the box's OK and waits until it is gone.
    static void Acknowledge(const Box& box) {
        Press(box.Frame.Handle, IDOK);
        EXPECT_TRUE(WaitUntilClosed(box.Frame.Handle));
    }
};

}  // namespace e2e
