// What the end-to-end driver does as the user: start a launcher, find the
// windows it shows, read and press them, and look at the files afterwards.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace e2e {

constexpr DWORD kPatience = 15000;  // ms; generous, as Wine on a busy machine is slow

std::string BinPath(const std::string& fileName);  // a file in the build's bin folder
std::string LauncherPath(const std::string& deliverable);

// Files: bytes exactly, no text conversion.
bool WriteBytes(const std::string& path, const std::string& bytes);
std::optional<std::string> ReadBytes(const std::string& path);
bool Exists(const std::string& path);
// Removes a file or a whole folder tree; true when nothing is left.
bool RemoveTree(const std::string& path);
bool CopyProgram(const std::string& from, const std::string& to);

// The lines a module probe wrote: "command line|current folder".
std::vector<std::string> ProbeLog(const std::string& probePath);

// The path files' folder, emptied and removed before each test.
inline const std::string kFolder = "C:\\zandolir";
void ResetPathFiles();

struct Window {
    HWND Handle = nullptr;
    std::string ClassName;
    std::string Text;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    HWND Owner = nullptr;
    RECT Frame{};
    RECT Client{};
};

Window Describe(HWND window);
std::string TextOf(HWND window);  // WM_GETTEXT: works across processes
std::string ChildText(HWND dialog, int id);

// A launcher run from start to exit.
class Process {
public:
    // Starts `program` with the given show state and extra command-line words.
    Process(const std::string& program, WORD showState = SW_SHOWNORMAL, const std::string& arguments = "",
        const std::string& folder = "");
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return process_ != nullptr; }
    DWORD Pid() const { return pid_; }
    // The exit code, or nullopt when the program did not end in time. With
    // `shown`, every window that was visible meanwhile is collected there.
    std::optional<DWORD> WaitForExit(DWORD milliseconds = kPatience, std::vector<Window>* shown = nullptr);
    bool Running();

    // Visible top-level windows of the run (Wine's IME windows left out).
    std::vector<Window> VisibleWindows();
    // All top-level windows of the run, visible or not.
    std::vector<Window> AllWindows();
    // Waits for a visible window of this class ("#32770" for boxes and dialogs).
    std::optional<Window> WaitForWindow(const std::string& className, DWORD milliseconds = kPatience);
    // Waits until the run shows no window of this class.
    bool WaitForNoWindow(const std::string& className, DWORD milliseconds = kPatience);

private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

// A message box or the notice, as the user reads it.
struct Box {
    Window Frame;
    std::string Caption;
    std::string Text;  // the message text, byte for byte
};
// Waits for the run's next box, reads it.
std::optional<Box> WaitForBox(Process& run, DWORD milliseconds = kPatience);
// Presses a button of a dialog as a click would.
void Press(HWND dialog, int id);

}  // namespace e2e
