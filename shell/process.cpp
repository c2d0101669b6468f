// Starting the module program.
#include <windows.h>

#include "shell/handles.h"
#include "shell/shell.h"

namespace shell {

namespace {

// A start can fail for a reason that says nothing about the program: the
// system short of resources for a moment, or Wine's internal error when many
// programs start at once. The same start a moment later succeeds, where the
// user would otherwise be told that the server is off.
constexpr int kStartAttempts = 3;
constexpr DWORD kPauseBeforeAnotherAttempt = 50;  // ms

bool SaysNothingAboutTheProgram(DWORD error) {
    return error == ERROR_INTERNAL_ERROR || error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
           error == ERROR_NO_SYSTEM_RESOURCES;
}

}  // namespace

bool StartProgram(const char* path) {
    // The path names the program itself, and goes quoted into the command
    // line: an unquoted C:\Program Files\... would let C:\Program.exe run.
    ByteString commandLine;
    if (!commandLine.Append('"') || !commandLine.Append(path) || !commandLine.Append('"')) return false;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION started{};
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessA(path, const_cast<char*>(commandLine.CStr()), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &started))
            break;
        if (attempt == kStartAttempts || !SaysNothingAboutTheProgram(GetLastError())) return false;
        Sleep(kPauseBeforeAnotherAttempt);
    }
    // The module starts before the launcher has a window of its own, so the
    // launcher may not be the foreground program yet; hand on the right to
    // come to the front that the user's start gave the launcher. A launcher
    // without that right is refused, and the module starts as it would anyway.
    (void)AllowSetForegroundWindow(started.dwProcessId);
    // The module runs on by itself; nothing waits for it.
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
    return true;
}

}  // namespace shell
