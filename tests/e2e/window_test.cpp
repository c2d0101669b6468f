// The launcher's windows, read while the launcher runs: the application
// window, the small borderless window and where it appears, the error report.
#include <gtest/gtest.h>

#include "tests/e2e/fixture.h"

namespace {

using namespace e2e;

// The system's font size for the programs started next, put back afterwards.
class ScreenDpi {
public:
    explicit ScreenDpi(DWORD dpi) { Set(dpi); }
    ~ScreenDpi() { Set(96); }
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;

private:
    static void Set(DWORD dpi) {
        HKEY desktop;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_SET_VALUE, &desktop),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(desktop, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                                 sizeof dpi),
                  ERROR_SUCCESS);
        RegCloseKey(desktop);
    }
};

class Windows : public LauncherTest {};

// A path file that another program holds open without sharing: the error
// report, then the launcher's window, then the end with exit code 2.
struct ErrorRun {
    const Profile& Launcher;
    const char* Title;  // from the program's file name
    DWORD Dpi;
    POINT Position;  // newer: the system's default for a pop-up; older: 396, 260
    SIZE Size;       // the profile's client size, scaled by the font's height over 13
};

const ErrorRun kErrorRuns[] = {
    {Tavrelin(), "Launchtavrelin", 96, {0, 0}, {115, 44}},
    {Grunvadel(), "Launchgrunvadel", 96, {396, 260}, {115, 44}},
    // MS Sans Serif 8 is 16 pixels high at 120 dpi: 115 x 44 becomes 142 x 54.
    {Tavrelin(), "Launchtavrelin", 120, {0, 0}, {142, 54}},
};

TEST_F(Windows, ErrorReportThenTheWindowThenTheEnd) {
    for (const ErrorRun& c : kErrorRuns) {
        SCOPED_TRACE(std::string(c.Launcher.Deliverable) + " at " + std::to_string(c.Dpi) + " dpi");
        SetUp();
        Configure(c.Launcher, kModule + "\r\n");
        // Let go however the case ends, or the next case finds the file held.
        UniqueFile held(CreateFileA(c.Launcher.PathFileName, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held.Valid());
        std::optional<Process> run;
        {
            ScreenDpi dpi(c.Dpi);
            run.emplace(LauncherPath(c.Launcher.Deliverable), SW_SHOWNORMAL, "", kWorkFolder);
            ASSERT_TRUE(run->Started());
            // The launcher has read the font size once its window exists.
            for (int i = 0; i < 300 && !run->FindWindowOfClass("TFrmChama"); ++i) Sleep(50);
        }

        std::optional<Box> report = WaitForBox(*run);
        ASSERT_TRUE(report) << "no error report";
        EXPECT_EQ(report->Caption, c.Title);
        EXPECT_EQ(report->Text, "I/O error 32.");
        EXPECT_STREQ(IconName(report->Icon), IconName(Icon::Error));
        EXPECT_EQ(report->Buttons, std::vector<std::string>{"OK"});

        // The application window: the title, the task-bar button, no size.
        std::optional<Window> application = run->FindWindowOfClass("TApplication");
        ASSERT_TRUE(application);
        EXPECT_EQ(application->Text, c.Title);
        EXPECT_TRUE(IsWindowVisible(application->Handle));
        EXPECT_EQ(application->Width(), 0);
        EXPECT_EQ(application->Height(), 0);
        EXPECT_EQ(report->Frame.Owner, application->Handle);

        // The launcher's own window appears once the report is closed.
        FormPause pause(*run);
        ASSERT_TRUE(pause.Installed());
        Acknowledge(*report);
        ASSERT_TRUE(pause.WaitUntilShown()) << "the launcher's window did not appear";
        std::optional<Window> form = run->FindWindowOfClass("TFrmChama");
        ASSERT_TRUE(form);
        EXPECT_EQ(form->Style, 0x96000000u) << std::hex << form->Style;  // 0x86000000, now visible
        EXPECT_EQ(form->ExStyle & WS_EX_CONTROLPARENT, static_cast<DWORD>(WS_EX_CONTROLPARENT));
        EXPECT_EQ(form->Owner, application->Handle);
        EXPECT_EQ(form->Text, "");
        EXPECT_EQ(form->Frame.left, c.Position.x);
        EXPECT_EQ(form->Frame.top, c.Position.y);
        EXPECT_EQ(form->Width(), c.Size.cx);
        EXPECT_EQ(form->Height(), c.Size.cy);
        EXPECT_EQ(form->Client.right, c.Size.cx) << "the window has no border";
        EXPECT_EQ(form->Client.bottom, c.Size.cy);
        pause.Release();

        EXPECT_EQ(run->WaitForExit(), 2u);
        EXPECT_TRUE(run->WaitForEverythingItStarted()) << run->StillRunning();
        EXPECT_TRUE(ProbeLog(kModule).empty());
        held = UniqueFile();
        EXPECT_EQ(ReadBytes(c.Launcher.PathFileName), kModule + "\r\n");
        run.reset();
    }
}

// Started maximised: the window is shown maximised, over the whole screen.
TEST_F(Windows, StartedMaximisedShowsTheWindowMaximised) {
    Configure(Tavrelin(), "");
    Process run(LauncherPath("LaunchTavrelin"), SW_SHOWMAXIMIZED, "", kWorkFolder);
    ASSERT_TRUE(run.Started());
    std::optional<Box> warning = WaitForBox(run);
    ExpectWarning(warning, NotStartedWarning(), ApplicationWindow(run));
    ASSERT_TRUE(warning);
    FormPause pause(run);
    ASSERT_TRUE(pause.Installed());
    Acknowledge(*warning);
    ASSERT_TRUE(pause.WaitUntilShown()) << "the launcher's window did not appear";
    std::optional<Window> form = run.FindWindowOfClass("TFrmChama");
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->Style & WS_MAXIMIZE) << std::hex << form->Style;
    EXPECT_EQ(form->Frame.left, 0);
    EXPECT_EQ(form->Frame.top, 0);
    EXPECT_EQ(form->Width(), ScreenWidth());
    EXPECT_EQ(form->Height(), ScreenHeight());
    std::optional<Window> application = run.FindWindowOfClass("TApplication");
    ASSERT_TRUE(application);
    EXPECT_EQ(application->Width(), 0) << "only the launcher's own window is maximised";
    pause.Release();
    EXPECT_EQ(run.WaitForExit(), 1u);
}

}  // namespace
