// Hook libraries that the driver puts into a launcher's thread. The launcher's
// window is on the screen only for the instant between the show handler's end
// and the program's end; FormShownHook holds the thread right after the window
// has been shown, until the driver has looked at it. WindowsRefusedHook refuses
// the launcher's own windows, as a session out of window resources would,
// and lets its boxes through.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "shell/handles.h"

namespace {

bool g_held = false;  // once per run

UniqueHandle OpenNamedEvent(const char* role) {
    char name[64];
    std::snprintf(name, sizeof name, "e2e-form-%s-%lu", role, GetCurrentProcessId());
    return UniqueHandle(OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name));
}

bool IsOfClass(HWND window, const char* name) {
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    return std::strcmp(className, name) == 0;
}

bool IsShownForm(const CWPRETSTRUCT& call) {
    if (call.message != WM_WINDOWPOSCHANGED) return false;
    if (!(reinterpret_cast<const WINDOWPOS*>(call.lParam)->flags & SWP_SHOWWINDOW)) return false;
    return IsOfClass(call.hwnd, "TFrmChama");
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK FormShownHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && !g_held && IsShownForm(*reinterpret_cast<const CWPRETSTRUCT*>(lParam))) {
        g_held = true;
        UniqueHandle shown = OpenNamedEvent("shown");
        UniqueHandle release = OpenNamedEvent("release");
        if (shown.Valid() && release.Valid()) {
            SetEvent(shown.Get());
            // Never hold a launcher for ever, whatever became of the driver.
            WaitForSingleObject(release.Get(), 60000);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A CBT hook: a non-zero answer to HCBT_CREATEWND makes the window's
// CreateWindowEx fail.
extern "C" __declspec(dllexport) LRESULT CALLBACK WindowsRefusedHook(int code, WPARAM wParam, LPARAM lParam) {
    const auto window = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_CREATEWND && (IsOfClass(window, "TApplication") || IsOfClass(window, "TFrmChama")))
        return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
