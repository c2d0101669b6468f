// What the shell's pieces share: the two windows and the loop's exit code.
#pragma once

#include <windows.h>

namespace shell {

struct ShellState {
    HWND Application = nullptr;  // owner of every box and dialog
    HWND Form = nullptr;
    int ExitCode = 0;
    bool ModuleStarted = false;  // the front is the started module's now, not the launcher's
    char Title[MAX_PATH] = {};
};

ShellState& State();

// The owner of every box and dialog: the application window, made and shown
// first if it is not yet, so that its task-bar button is there while the box is.
HWND BoxOwner();

// Shows the application window, and with it the task-bar button, making the
// windows first if they are not yet; when they cannot be made, no box says so.
void ShowTaskBarButton();

// The run ends with nothing more shown: closed while a test waited, or ended
// by the decision before any window.
void EndWithNothingMoreShown();

// Marks the application window, once made, as that of the wait on a server
// that this run holds (shell::ServerWait), for a second start to find it.
void MarkHeldWait();

// Takes a quit request that is already queued out of the way while a modal
// box runs (its nested loop would otherwise end at once, unseen) and puts it
// back afterwards.
class QuitHeldBack {
public:
    QuitHeldBack() {
        MSG message;
        held_ = PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
        if (held_) code_ = static_cast<int>(message.wParam);
    }
    ~QuitHeldBack() {
        if (held_) PostQuitMessage(code_);
    }
    QuitHeldBack(const QuitHeldBack&) = delete;
    QuitHeldBack& operator=(const QuitHeldBack&) = delete;

private:
    bool held_ = false;
    int code_ = 0;
};

}  // namespace shell
