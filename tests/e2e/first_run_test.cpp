// First runs of the real launcher (no path file yet): the warning, the
// open-file dialog, the reopen notice; and a launcher started minimised.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/fixture.h"

namespace {

using namespace e2e;

// Confirming the dialog leaves the chosen path and a CRLF in this file; after a cancel it has to
// be absent.
const std::string kPathFile = kFolder + "\\CaminhoTavrelin.txt";

// The static helpers hold the steps the tests share: PastTheWarning leads up to the open-file
// dialog, and NotStartedToTheEnd takes over once that dialog is cancelled.
class FirstRun : public LauncherTest {
protected:
    // The first-run warning, checked and acknowledged; returns the dialog.
    static std::optional<Box> PastTheWarning(Process& run) {
        // An empty optional means no box came. gtest's ASSERT macros need a void function, so this
        // helper records failures with EXPECT, returns nullopt, and leaves it to the caller's
        // ASSERT_TRUE to end the test.
        std::optional<Box> warning = WaitForBox(run);
        ExpectWarning(warning, FirstRunWarning(Tavrelin()), ApplicationWindow(run));
        if (!warning) return std::nullopt;
        Acknowledge(*warning);
        // The handle of the warning just acknowledged goes along because the box wanted now is the
        // one after it.
        std::optional<Box> dialog = WaitForBox(run, kPatience, warning->Frame.Handle);
        EXPECT_TRUE(dialog && IsFileDialog(dialog->Frame.Handle)) << "no open-file dialog";
        if (!dialog || !IsFileDialog(dialog->Frame.Handle)) return std::nullopt;
        return dialog;
    }

    // The not-started warning, checked and acknowledged; then the end.
    static void NotStartedToTheEnd(Process& run, HWND after) {
        std::optional<Box> warning = WaitForBox(run, kPatience, after);
        ExpectWarning(warning, NotStartedWarning(), ApplicationWindow(run));
        if (warning) Acknowledge(*warning);
        // Exit code 1 means nothing was started; a confirmed first run ends with 0 instead.
        EXPECT_EQ(run.WaitForExit(), 1u);
        EXPECT_TRUE(run.WaitForEverythingItStarted()) << run.StillRunning();
        // Checked only after the launcher and everything it started have ended, since an empty log
        // proves nothing while a process could still write to it.
        EXPECT_TRUE(ProbeLog(kModule).empty());
        EXPECT_FALSE(Exists(kPathFile));
    }
};

// Centred on the screen both ways.
bool Centred(const RECT& frame) {
    // left + right is twice the frame's centre, so it is compared with the full width and needs no
    // halving. The tolerance of 1 covers an odd remainder: on a 1920 screen a frame from 809 to
    // 1110 sums to 1919 and passes.
    return std::abs(frame.left + frame.right - ScreenWidth()) <= 1 &&
           std::abs(frame.top + frame.bottom - ScreenHeight()) <= 1;
}

// What Windows' own message boxes put on the clipboard for Ctrl+C.
std::string MessageBoxCopy(const std::string& caption, const std::string& text) {
    const std::string rule = "---------------------------\r\n";
    return rule + caption + "\r\n" + rule + text + "\r\n" + rule + "OK   \r\n" + rule;
}

// Enter, Esc and the close box; and the OK button pressed by another program
// (a screen reader, say), which reaches the notice as a sent message.
enum class CloseBy { Enter, Escape, CloseBox, OkButton };

TEST_F(FirstRun, ConfirmedSavesThePathShowsTheNoticeAndStartsNothing) {
    // Each pass is a complete first run, because closing the notice ends the launcher.
    for (CloseBy way : {CloseBy::Enter, CloseBy::Escape, CloseBy::CloseBox, CloseBy::OkButton}) {
        SCOPED_TRACE(way == CloseBy::Enter      ? "notice closed with Enter"
                     : way == CloseBy::Escape   ? "notice closed with Esc"
                     : way == CloseBy::CloseBox ? "notice closed with its close box"
                                                : "notice's OK pressed by another program");
        // gtest has already called SetUp once before the body. It is called again because the
        // previous pass saved a path file, and this pass must be a first run too.
        SetUp();
        Process run(LauncherPath("LaunchTavrelin"), SW_SHOWNORMAL, "", kWorkFolder);
        ASSERT_TRUE(run.Started());
        std::optional<Box> dialog = PastTheWarning(run);
        ASSERT_TRUE(dialog);
        HWND application = ApplicationWindow(run);
        EXPECT_EQ(dialog->Frame.Owner, application);
        EXPECT_EQ(FileTypes(dialog->Frame.Handle), FileTypeDescriptions(Tavrelin()));
        // CB_GETCURSEL counts from zero, so 0 is the first file type; with nothing selected it
        // would return CB_ERR, which is -1.
        EXPECT_EQ(SendMessageW(GetDlgItem(dialog->Frame.Handle, 0x470), CB_GETCURSEL, 0, 0), 0);
        RECT placed = WaitForPlacement(dialog->Frame.Handle, PlacedAThirdOfTheWayDown);
        EXPECT_TRUE(PlacedAThirdOfTheWayDown(placed))
            << "dialog at " << placed.left << "," << placed.top << " " << placed.right - placed.left << "x"
            << placed.bottom - placed.top;
        ChooseFile(dialog->Frame.Handle, kModule);

        std::optional<Box> notice = WaitForBox(run, kPatience, dialog->Frame.Handle);
        ASSERT_TRUE(notice) << "no notice";
        EXPECT_EQ(notice->Caption, "Launchtavrelin");
        EXPECT_EQ(notice->Text, kReopenNotice);
        EXPECT_EQ(notice->Buttons, std::vector<std::string>{"OK"});
        EXPECT_STREQ(IconName(notice->Icon), IconName(Icon::None));
        EXPECT_EQ(notice->Frame.Owner, application);
        EXPECT_TRUE(Centred(notice->Frame.Frame));
        RECT label{};
        EXPECT_TRUE(GetWindowRect(notice->TextControl, &label));
        // Long text has to wrap: on a 1920 pixel wide screen the label may take up at most 960.
        EXPECT_LE(label.right - label.left, ScreenWidth() / 2);
        EXPECT_TRUE(notice->Frame.Style & WS_SYSMENU) << "no close box";

        // Ctrl+C copies it as Windows copies a message box.
        HWND handle = notice->Frame.Handle;
        // Read before the keys are pressed, so that a copy made by this Ctrl+C can be told from
        // what the clipboard held earlier.
        DWORD clipboard = GetClipboardSequenceNumber();
        ASSERT_TRUE(BringToFront(handle));
        PressKeys({VK_CONTROL, 'C'});
        std::optional<std::string> copied = NewClipboardText(clipboard);
        // An empty optional never equals a string, so a copy that didn't arrive fails here as
        // well.
        EXPECT_EQ(copied, MessageBoxCopy("Launchtavrelin", kReopenNotice));
        EXPECT_TRUE(IsWindowVisible(handle)) << "Ctrl+C closed the notice";

        // Enter and Esc go to whichever window is in front, so the notice is brought there again
        // before it is closed.
        ASSERT_TRUE(BringToFront(handle));
        switch (way) {
            case CloseBy::Enter: PressKeys({VK_RETURN}); break;
            case CloseBy::Escape: PressKeys({VK_ESCAPE}); break;
            case CloseBy::CloseBox: EXPECT_TRUE(ClickCloseBox(handle)); break;
            case CloseBy::OkButton: Press(handle, IDOK); break;
        }
        EXPECT_TRUE(WaitUntilClosed(handle));
        EXPECT_EQ(run.WaitForExit(), 0u);
        EXPECT_TRUE(run.WaitForEverythingItStarted()) << run.StillRunning();
        EXPECT_TRUE(ProbeLog(kModule).empty()) << "the path just saved is for the next run";
        // The bytes are compared exactly, so a missing CRLF or anything extra in the file fails.
        EXPECT_EQ(ReadBytes(kPathFile), kModule + "\r\n");
    }
}

TEST_F(FirstRun, CancelledWarnsNotStartedAndWritesNothing) {
    Process run(LauncherPath("LaunchTavrelin"), SW_SHOWNORMAL, "", kWorkFolder);
    ASSERT_TRUE(run.Started());
    std::optional<Box> dialog = PastTheWarning(run);
    ASSERT_TRUE(dialog);
    // IDCANCEL is the standard identifier of a dialog's Cancel button.
    Press(dialog->Frame.Handle, IDCANCEL);
    NotStartedToTheEnd(run, dialog->Frame.Handle);
}

// While minimised, the launcher shows no dialog and writes nothing; the two passes then restore it
// or close it.
TEST_F(FirstRun, StartedMinimisedDecidesOnlyOnceRestored) {
    for (bool restored : {true, false}) {
        SCOPED_TRACE(restored ? "restored from the task bar" : "closed from the task bar");
        SetUp();
        Process run(LauncherPath("LaunchTavrelin"), SW_SHOWMINNOACTIVE, "", kWorkFolder);
        ASSERT_TRUE(run.Started());
        std::optional<Window> application = run.WaitForWindow("TApplication");
        ASSERT_TRUE(application);
        // The checks below are for things that must not have happened, so they mean something only
        // once the launcher has settled.
        ASSERT_TRUE(run.WaitUntilIdle());
        EXPECT_TRUE(IsIconic(application->Handle));
        // #32770 is the window class Windows gives its dialogs, message boxes included, so this
        // catches a warning or a file dialog shown too early.
        for (const Window& window : run.VisibleWindows())
            EXPECT_NE(window.ClassName, "#32770") << window.Text;
        // The path file lives in this folder, so the folder's absence also rules out the file.
        EXPECT_FALSE(Exists(kFolder)) << "the decision ran before the launcher was restored";
        // The form must already exist but stay hidden, hence a lookup by class and a separate
        // visibility check.
        std::optional<Window> form = run.FindWindowOfClass("TFrmChama");
        ASSERT_TRUE(form);
        EXPECT_FALSE(IsWindowVisible(form->Handle));

        if (restored) {
            // The normal run follows.
            ShowWindow(application->Handle, SW_RESTORE);
            std::optional<Box> dialog = PastTheWarning(run);
            ASSERT_TRUE(dialog);
            // Cancelling is enough to show that the first-run sequence resumes after the restore.
            Press(dialog->Frame.Handle, IDCANCEL);
            NotStartedToTheEnd(run, dialog->Frame.Handle);
        } else {
            // Nothing was decided, nothing started: as if not started.
            PostMessageA(application->Handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            // The close request is posted, which returns at once, so the wait for the exit has to
            // come before the folder is checked.
            EXPECT_EQ(run.WaitForExit(), 1u);
            EXPECT_FALSE(Exists(kFolder));
        }
    }
}

}  // namespace
