// The least a launcher must do, as the benchmark's yardstick: create its small
// pop-up window, start the module (module.exe, next to this program) with
// CreateProcessA, show the window, end. Built with the launchers' flags and
// entry (cmake/shipped.cmake), so that only what the launchers do on top shows.
#include <windows.h>

#include <cstring>

extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void WINAPI LauncherEntry() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = "BareStarter";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                  115, 44, nullptr, nullptr, instance, nullptr);

    // module.exe next to this program; quoted on the command line, as the
    // launchers quote it.
    char program[MAX_PATH + 16];
    DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) ExitProcess(2);
    char* name = std::strrchr(program, '\\');
    std::strcpy(name ? name + 1 : program, "module.exe");
    char commandLine[MAX_PATH + 20] = "\"";
    std::strcat(std::strcat(commandLine, program), "\"");

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION started{};
    BOOL ok = CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &started);
    if (ok) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
    ShowWindow(window, SW_SHOWNORMAL);
    ExitProcess(ok && window ? 0 : 1);
}
