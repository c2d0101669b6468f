// The one wait of a launcher on its server in a session, and a second start
// that gives way to it.
#include <windows.h>

#include <cstring>

#include "shell/handles.h"
#include "shell/shell.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

// The session's namespace: a launcher of another session (a terminal server)
// waits on its own.
constexpr char kSessionNamespace[] = "Local\\";
// The claim is a mutex of this name and the key; the holder marks its
// application window with a property of the same name, by which a second start
// finds it. A mutex, as its owner's end frees it even when the process is ended
// from outside: the next start then holds it (WAIT_ABANDONED).
constexpr char kWaitName[] = "Inicializadores Zandolir, espera de ";
constexpr size_t kMaxKey = 64;

struct WaitName {
    char Text[sizeof kSessionNamespace - 1 + sizeof kWaitName - 1 + kMaxKey + 1] = {};

    explicit WaitName(const char* key) {
        size_t length = std::strlen(key);
        if (length > kMaxKey) length = kMaxKey;
        std::memcpy(Text, kSessionNamespace, sizeof kSessionNamespace - 1);
        std::memcpy(Text + sizeof kSessionNamespace - 1, kWaitName, sizeof kWaitName - 1);
        std::memcpy(Text + sizeof kSessionNamespace - 1 + sizeof kWaitName - 1, key, length);
    }
    const char* Object() const { return Text; }
    // Window properties have no namespaces: the windows of another session
    // are out of reach anyway.
    const char* Mark() const { return Text + sizeof kSessionNamespace - 1; }
};

// What this run holds: the mark its application window carries while it waits.
char g_heldMark[sizeof WaitName::Text];
bool g_marked = false;

}  // namespace

ServerWait::ServerWait(const char* key) {
    WaitName name(key);
    UniqueHandle mutex(CreateMutexA(nullptr, FALSE, name.Object()));
    // Without the object (a name taken by another kind of object, no memory)
    // the run waits as if nobody else did.
    if (!mutex.Valid()) return;
    switch (WaitForSingleObject(mutex.Get(), 0)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:  // its last holder ended without giving it back
            mutex_ = mutex.Release();
            std::memcpy(g_heldMark, name.Mark(), std::strlen(name.Mark()) + 1);
            return;
        case WAIT_TIMEOUT: heldByAnother_ = true; break;
        default: break;
    }
    // Nothing to give back: the mutex was never ours.
}

ServerWait::~ServerWait() {
    if (!mutex_) return;
    UniqueHandle mutex(static_cast<HANDLE>(mutex_));
    if (g_marked)
        (void)RemovePropA(State().Application, g_heldMark);  // the window goes with the process anyway
    g_marked = false;
    g_heldMark[0] = '\0';
    // Given back by this thread, the one that took it; a failure here leaves
    // it to the end of the process.
    (void)ReleaseMutex(mutex.Get());
}

bool AnotherStartWaits(const char* key) {
    // The object lives as long as a start holds it open: the waiting one, or
    // a start that found it held and is on its way out.
    // Only looked at: closed at once.
    return UniqueHandle(OpenMutexA(SYNCHRONIZE, FALSE, WaitName(key).Object())).Valid();
}

void MarkHeldWait() {
    if (!g_heldMark[0] || g_marked || !State().Application) return;
    g_marked = SetPropA(State().Application, g_heldMark, reinterpret_cast<HANDLE>(1)) != FALSE;
}

namespace {

struct MarkedWindow {
    const char* Mark;
    HWND Found;
};

BOOL CALLBACK FindMarked(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<MarkedWindow*>(parameter);
    DWORD process = 0;
    if (!GetPropA(window, search->Mark) || !GetWindowThreadProcessId(window, &process) ||
        process == GetCurrentProcessId())
        return TRUE;
    search->Found = window;
    return FALSE;
}

}  // namespace

void BringForwardTheWaitOf(const char* key) {
    WaitName name(key);
    MarkedWindow search{name.Mark(), nullptr};
    // EnumWindows reports FALSE when the callback stops it, too: what counts
    // is whether a window was found.
    (void)EnumWindows(FindMarked, reinterpret_cast<LPARAM>(&search));
    if (!search.Found) return;
    // Async: the waiting start takes its messages, but this run need not wait
    // for it to do so.
    if (IsIconic(search.Found)) (void)ShowWindowAsync(search.Found, SW_RESTORE);
    // The user's start gave this run the right to the front; where it has not
    // (started by a program in the background), the waiting start's button
    // flashes until the user comes to it.
    if (SetForegroundWindow(search.Found)) return;
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = search.Found;
    flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    (void)FlashWindowEx(&flash);
}

}  // namespace shell
