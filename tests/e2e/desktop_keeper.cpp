// Keeps Wine's desktop up for a whole test run, as Windows' desktop always is.
// Without a program attached to it, Wine closes the desktop about a second
// after the last one ends and starts it again for the next: every test would
// then begin while the desktop comes up, and end only when it has gone again.
//
//   desktop_keeper hold   attaches to the desktop and stays until told to stop
//   desktop_keeper wait   returns 0 once a keeper holds the desktop (1 after 60 s)
//   desktop_keeper stop   tells the keeper to end
//
// A second word names a keeper of its own, for a fixture that holds the
// desktop beside the others and ends at another time.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr char kHolding[] = "zandolir-e2e-desktop-held";
constexpr char kStop[] = "zandolir-e2e-desktop-stop";
constexpr DWORD kPatience = 60000;

// A manual-reset event that stays set once set.
HANDLE Event(const char* role, const char* keeper) {
    char name[128];
    std::snprintf(name, sizeof name, "%s%s%s", role, *keeper ? "-" : "", keeper);
    return CreateEventA(nullptr, TRUE, FALSE, name);
}

}  // namespace

int main(int argc, char** argv) {
    const char* command = argc > 1 ? argv[1] : "";
    const char* keeper = argc > 2 ? argv[2] : "";
    HANDLE holding = Event(kHolding, keeper);
    HANDLE stop = Event(kStop, keeper);
    if (!holding || !stop) return 2;
    if (!std::strcmp(command, "hold")) {
        ResetEvent(stop);
        // Starts the desktop, if need be, and keeps this program attached to it.
        if (!GetDesktopWindow()) return 1;
        SetEvent(holding);
        WaitForSingleObject(stop, INFINITE);
        ResetEvent(holding);
        return 0;
    }
    if (!std::strcmp(command, "wait"))
        return WaitForSingleObject(holding, kPatience) == WAIT_OBJECT_0 ? 0 : 1;
    if (!std::strcmp(command, "stop")) return SetEvent(stop) ? 0 : 1;
    return 2;
}
