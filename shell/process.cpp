// Starting the module program.
#include <windows.h>

#include "shell/handles.h"
#include "shell/shell.h"
#include "shell/shell_state.h"
#include "shell/start_failure.h"

namespace shell {

bool StartProgram(const char* path, uint32_t* failure) {
    auto failed = [failure](DWORD code) {
        if (failure) *failure = code;
        return false;
    };
    // The path names the program itself, and goes quoted into the command
    // line: an unquoted C:\Program Files\... would let C:\Program.exe run.
    ByteString commandLine;
    if (!commandLine.Append('"') || !commandLine.Append(path) || !commandLine.Append('"'))
        return failed(ERROR_NOT_ENOUGH_MEMORY);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION started{};
    if (!StartTryingAgain([&] {
            return CreateProcessA(path, const_cast<char*>(commandLine.CStr()), nullptr, nullptr, FALSE, 0,
                                  nullptr, nullptr, &startup, &started) != FALSE;
        }))
        return failed(GetLastError());
    // The module starts before the launcher has a window of its own, so the
    // launcher may not be the foreground program yet; hand on the right to
    // come to the front that the user's start gave the launcher. A launcher
    // without that right is refused, and the module starts as it would anyway.
    (void)AllowSetForegroundWindow(started.dwProcessId);
    // The module runs on by itself; nothing waits for it.
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
    State().ModuleStarted = true;
    return true;
}

}  // namespace shell
