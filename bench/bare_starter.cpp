// The least a launcher must do, as the benchmark's yardstick: create its small
// pop-up window, start the module with CreateProcessA, show the window, end.
// Built twice with the launchers' flags and entry (cmake/shipped.cmake), so
// that only what the launchers do on top shows:
//   bare_starter   makes its window, starts the module, shows the window;
//   limit_starter  (START_FIRST) starts the module first thing, then makes and
//                  shows its window: the soonest any launcher could start it.
// The module is the one named on the command line (a module on a share), or
// module.exe next to this program.
#include <windows.h>

#include <cstring>

namespace {

HWND MakeWindow() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = "BareStarter";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, 115, 44,
                           nullptr, nullptr, instance, nullptr);
}

// The module's path: the first argument, unquoted, or module.exe beside this program.
bool ModulePath(char (&program)[MAX_PATH + 16]) {
    const char* arguments = GetCommandLineA();
    if (*arguments == '"') arguments = std::strchr(arguments + 1, '"');
    arguments = arguments ? std::strchr(arguments, ' ') : nullptr;
    while (arguments && *arguments == ' ') ++arguments;
    if (arguments && *arguments) {
        if (*arguments == '"') ++arguments;
        size_t length = std::strcspn(arguments, "\"");
        if (length >= MAX_PATH) return false;
        std::memcpy(program, arguments, length);
        program[length] = '\0';
        return true;
    }
    DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    char* name = std::strrchr(program, '\\');
    std::strcpy(name ? name + 1 : program, "module.exe");
    return true;
}

bool StartModule() {
    char program[MAX_PATH + 16];
    if (!ModulePath(program)) return false;
    // Quoted on the command line, as the launchers quote it.
    char commandLine[MAX_PATH + 20] = "\"";
    std::strcat(std::strcat(commandLine, program), "\"");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return false;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

}  // namespace

extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void WINAPI LauncherEntry() {
#ifdef START_FIRST
    bool started = StartModule();
    HWND window = MakeWindow();
#else
    HWND window = MakeWindow();
    bool started = StartModule();
#endif
    ShowWindow(window, SW_SHOWNORMAL);
    ExitProcess(started && window ? 0 : 1);
}
