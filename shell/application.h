// The application object: the hidden window with the task-bar button, the
// launcher's own small window, and the message loop.
#pragma once

#include <windows.h>

#include <cstdint>

namespace shell {

// Posted to the application window to show the form, and with it to run the
// decision: once a launcher started minimised is restored.
inline constexpr UINT kShowFormMessage = WM_APP + 1;

struct FormSettings {
    int ClientWidth;  // at 96 dpi; scaled with the system font
    int ClientHeight;
    bool DefaultPosition;  // the system's default pop-up position, else Left/Top
    int Left;
    int Top;
    int ExitCodeWhenClosed;  // the user closed the launcher before it decided
};

struct FormHandlers {
    void (*Create)(void* form);
    void (*Show)(void* form);  // runs before the window appears
    // The windows could not be made where a box needs them, with the
    // system's code for it; the box then shows, owned by nothing.
    void (*WindowsFailed)(void* form, uint32_t code);
    // Runs, instead of Show, when the launcher is started minimised, before
    // its windows are made; Show follows once the user restores it.
    void (*StartMinimised)(void* form);
    void* Form;
};

// Runs the program; returns its exit code. Its windows still exist then: the
// caller ends the process at once, which takes them down.
int RunApplication(const FormSettings& settings, const FormHandlers& handlers);

}  // namespace shell
