// Stands in for a module program with a window of its own: shows it at once,
// as a module does, and runs until the window is closed (or a minute has
// passed, so that no test leaves it behind for long).
#include <windows.h>

namespace {

constexpr char kClass[] = "E2EModuleWindow";
constexpr UINT_PTR kLifetimeTimer = 1;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY || (message == WM_TIMER && wParam == kLifetimeTimer)) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClass;
    if (!RegisterClassA(&windowClass)) return 3;
    HWND window = CreateWindowExA(0, kClass, "Modulo", WS_OVERLAPPEDWINDOW, 200, 200, 400, 300, nullptr,
                                  nullptr, instance, nullptr);
    if (!window) return 3;
    // The start-up show state the launcher gave, as any program's first show.
    ShowWindow(window, SW_SHOWNORMAL);
    SetTimer(window, kLifetimeTimer, 60000, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}
