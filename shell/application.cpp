#include "shell/application.h"

#include <windows.h>

#include <cstring>

#include "shell/handles.h"
#include "shell/shell.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

// The class names of the program that these launchers replace, an application
// object and its form, for whatever finds their windows by class.
constexpr char kApplicationClass[] = "TApplication";
constexpr char kFormClass[] = "TFrmChama";
// The form's sizes are given for a font 13 pixels high (MS Sans Serif 8 at 96 dpi).
constexpr int kDesignTextHeight = 13;

// Where the run is; the decision runs once.
enum class RunPhase : unsigned char {
    Undecided,
    AwaitingRestore,  // started minimised: the decision waits for the user's restore
    Decided,          // the show handler, and with it the decision, has run or is running
    EndedUnseen,      // closed while a test waited, or ended by the decision: nothing more is shown
};

// The two windows, made when first needed.
enum class WindowState : unsigned char {
    NotTried,
    Failed,
    Made,
    Shown,  // the application window too: its task-bar button is there
};

struct Loop {
    FormHandlers Handlers;
    FormSettings Settings;
    RunPhase Phase;
    WindowState Windows;
};
// Zero at start: in .bss, which takes no room in the file (mingw's GCC puts
// zero-initialised objects in .data under -fdata-sections).
[[gnu::section(".bss")]] Loop g_loop;

bool RegisterClasses(HINSTANCE instance);
bool CreateWindows(HINSTANCE instance, const FormSettings& settings);

// The windows are made, and the application window shown, when first needed:
// for the decision's first box, before a file test that may wait on a server,
// or once the decision is made. A run that starts its module from a local
// drive does so before them, as making and showing windows takes Wine a while
// that the module would otherwise wait for; the user sees them in the same
// order all the same. `reportFailure`: whether a failure to make them is worth
// a box of its own (not when they would only flash up or show a sign of life).
bool MakeWindowsOnce(bool reportFailure) {
    if (g_loop.Windows == WindowState::NotTried) {
        HINSTANCE instance = GetModuleHandleA(nullptr);
        const bool made = RegisterClasses(instance) && CreateWindows(instance, g_loop.Settings);
        g_loop.Windows = made ? WindowState::Made : WindowState::Failed;
        if (!made && reportFailure) {
            // Taken before anything else can set it.
            const DWORD code = GetLastError();
            g_loop.Handlers.WindowsFailed(g_loop.Handlers.Form, code);
        }
    }
    return g_loop.Windows >= WindowState::Made;
}

void ShowApplication(int showCommand) {
    g_loop.Windows = WindowState::Shown;
    ShowWindow(State().Application, showCommand);
}

// SW_SHOW, not SW_SHOWNORMAL: Windows turns a process's first SW_SHOWNORMAL
// into its start-up show state, which belongs to the form.
bool ShowApplicationOnce(bool reportFailure, int showCommand = SW_SHOW) {
    if (!MakeWindowsOnce(reportFailure)) return false;
    if (g_loop.Windows != WindowState::Shown) ShowApplication(showCommand);
    return true;
}

// The form's flash once the module has started: shown as the user always saw
// it, but without taking the front from the module, whose window may be up
// already. ShowWindow has no maximised show that leaves the front alone, so a
// maximised form is sized over the screen by hand.
void ShowFormBehindModule(int showCommand) {
    HWND form = State().Form;
    if (showCommand != SW_SHOWMAXIMIZED) {
        ShowWindow(form, SW_SHOWNOACTIVATE);
        return;
    }
    SetWindowLongA(form, GWL_STYLE, GetWindowLongA(form, GWL_STYLE) | WS_MAXIMIZE);
    SetWindowPos(form, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void ShowMainForm(int showCommand) {
    // The decision runs once: a show asked for again while it waits on a
    // server, and takes messages meanwhile, is not a second decision.
    if (g_loop.Phase >= RunPhase::Decided) return;
    g_loop.Phase = RunPhase::Decided;
    g_loop.Handlers.Show(g_loop.Handlers.Form);
    if (g_loop.Phase == RunPhase::EndedUnseen) return;
    // Windows that would only flash up are no reason to alarm the user when
    // they cannot be made; those that a box needed were made, and a failure
    // reported, before the box.
    bool started = State().ModuleStarted;
    if (!ShowApplicationOnce(false, started ? SW_SHOWNOACTIVATE : SW_SHOW)) {
        // No window for the user to close: end with what the decision asked for.
        PostQuitMessage(State().ExitCode);
    } else if (started) {
        ShowFormBehindModule(showCommand);
    } else {
        ShowWindow(State().Form, showCommand);
    }
}

// What both windows do: a close, or the end of the session, ends the run with
// the exit code that the decision asked for, or the one for a launcher closed
// before its decision.
LRESULT ClosingMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE: PostQuitMessage(State().ExitCode); return 0;
        case WM_ENDSESSION:
            if (wParam) PostQuitMessage(State().ExitCode);
            return 0;
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_WINDOWPOSCHANGED:
            if (g_loop.Phase == RunPhase::AwaitingRestore && !IsIconic(window)) {
                g_loop.Phase = RunPhase::Undecided;
                PostMessageA(window, kShowFormMessage, 0, 0);
            }
            break;
        case kShowFormMessage: ShowMainForm(SW_SHOWNORMAL); return 0;
        default: break;
    }
    return ClosingMessage(window, message, wParam, lParam);
}

// Closing the main form closes the application.
LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ClosingMessage(window, message, wParam, lParam);
}

// The program's file name, OEM to ANSI, without folder and extension, with
// every letter after the first in lower case: LaunchTavrelin.exe gives
// Launchtavrelin.
void DeriveTitle(char (&title)[MAX_PATH]) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) length = 0;
    path[length] = '\0';
    OemToCharBuffA(path, path, length);
    const char* name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    size_t kept = std::strcspn(name, ".");
    std::memcpy(title, name, kept);
    title[kept] = '\0';
    if (kept > 1) CharLowerBuffA(title + 1, static_cast<DWORD>(kept - 1));
}

// The text height of the form's font at the system's current dpi.
int FormFontTextHeight() {
    ScreenDc screen(GetDC(nullptr));
    if (!screen.Valid()) return kDesignTextHeight;
    int height = -MulDiv(8, GetDeviceCaps(screen.Get(), LOGPIXELSY), 72);
    UniqueGdi<HFONT> font(CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                      DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif"));
    if (!font.Valid()) return kDesignTextHeight;
    ScopedSelectObject selected(screen.Get(), font.Get());
    TEXTMETRICA metrics;
    bool measured = GetTextMetricsA(screen.Get(), &metrics) != FALSE;
    return measured && metrics.tmHeight > 0 ? metrics.tmHeight : kDesignTextHeight;
}

bool RegisterClasses(HINSTANCE instance) {
    WNDCLASSA application{};
    application.lpfnWndProc = ApplicationProc;
    application.hInstance = instance;
    application.hIcon = LoadIconA(instance, "MAINICON");
    if (!application.hIcon) application.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    application.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    application.lpszClassName = kApplicationClass;

    WNDCLASSA form{};
    form.lpfnWndProc = FormProc;
    form.hInstance = instance;
    form.hIcon = application.hIcon;
    form.hCursor = application.hCursor;
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    return RegisterClassA(&application) && RegisterClassA(&form);
}

bool CreateWindows(HINSTANCE instance, const FormSettings& settings) {
    ShellState& state = State();
    // Zero-sized, so that only its task-bar button shows.
    state.Application = CreateWindowExA(0, kApplicationClass, state.Title,
                                        WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                                        GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2,
                                        0, 0, nullptr, nullptr, instance, nullptr);
    if (!state.Application) return false;

    int textHeight = FormFontTextHeight();
    int width = MulDiv(settings.ClientWidth, textHeight, kDesignTextHeight);
    int height = MulDiv(settings.ClientHeight, textHeight, kDesignTextHeight);
    // No border and no caption: the window size is the client size.
    state.Form =
        CreateWindowExA(WS_EX_CONTROLPARENT, kFormClass, "", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                        settings.DefaultPosition ? CW_USEDEFAULT : settings.Left,
                        settings.DefaultPosition ? CW_USEDEFAULT : settings.Top, width, height,
                        state.Application, nullptr, instance, nullptr);
    return state.Form != nullptr;
}

}  // namespace

ShellState& State() {
    // In .bss, as the loop's state is.
    [[gnu::section(".bss")]] static ShellState state;
    return state;
}

HWND BoxOwner() {
    // Without the application window the box still shows, owned by nothing.
    return ShowApplicationOnce(true) ? State().Application : nullptr;
}

void ShowTaskBarButton() { (void)ShowApplicationOnce(false); }

void EndWithNothingMoreShown() { g_loop.Phase = RunPhase::EndedUnseen; }

void EndRequest(int exitCode) {
    State().ExitCode = exitCode;
    PostQuitMessage(exitCode);
}

void EndUnseen(int exitCode) {
    EndWithNothingMoreShown();
    EndRequest(exitCode);
}

int RunApplication(const FormSettings& settings, const FormHandlers& handlers) {
    ShellState& state = State();
    state.ExitCode = settings.ExitCodeWhenClosed;
    DeriveTitle(state.Title);
    g_loop.Settings = settings;
    g_loop.Handlers = handlers;
    handlers.Create(handlers.Form);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    int showCommand = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
    if (showCommand == SW_SHOWMINNOACTIVE) {
        // Started to run minimised: decide only when the user restores it,
        // unless the decision ends the run before any window is there.
        handlers.StartMinimised(handlers.Form);
        if (g_loop.Phase == RunPhase::EndedUnseen) return state.ExitCode;
        if (!MakeWindowsOnce(true)) return settings.ExitCodeWhenClosed;
        g_loop.Phase = RunPhase::AwaitingRestore;
        ShowApplication(SW_SHOWMINNOACTIVE);
    } else {
        ShowMainForm(showCommand == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    }

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // The windows are left to the end of the process, which follows at once
    // and takes them down with it: destroying them one by one first only adds
    // to every start (under Wine, some 10 ms of round trips to the X server).
    return state.ExitCode;
}

}  // namespace shell
