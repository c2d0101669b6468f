#include "shell/dll_search.h"

#include <cstring>

namespace shell {

namespace {

// Declared by the headers only for the systems that have it.
constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

// A plain zero until the search is restricted, so that it needs no
// initialiser: it is set before the program's initialisers run. In .bss, as
// the loop's state is (shell/application.cpp).
[[gnu::section(".bss")]] bool g_restricted;

#ifndef SHELL_TEST_WITHOUT_DEFAULT_DLL_DIRECTORIES
// The system's version as ntdll has it: RtlGetVersion, which a program's
// manifest does not change, unlike GetVersionEx from Windows 8.1 on. A
// compatibility mode chosen for the program can only make it an earlier
// Windows. Zero when it cannot be asked.
void SystemVersion(DWORD& major, DWORD& minor) {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    LONG(WINAPI * getVersion)(OSVERSIONINFOW*) = nullptr;
    // Mapped into every process before its first instruction.
    Find(GetModuleHandleA("ntdll.dll"), "RtlGetVersion", getVersion);
    const bool known = getVersion && getVersion(&version) == 0;  // STATUS_SUCCESS
    major = known ? version.dwMajorVersion : 0;
    minor = known ? version.dwMinorVersion : 0;
}

// Whether SetDefaultDllDirectories may restrict the search on this version of
// Windows. Vista (6.0) with the update has the call, but the shell link
// object's CoCreateInstance fails after it there (a widely used archiver skips
// the call on Vista for that), and the open-file dialog is COM through and
// through. From 6.1 on only, so that a version that cannot be told, or one
// that a compatibility mode made earlier, takes the preloads, which work
// everywhere: a Vista is never taken for a later Windows.
bool MayRestrictDllSearch(DWORD major, DWORD minor) { return major > 6 || (major == 6 && minor >= 1); }
#endif

}  // namespace

void SearchSystemFolderOnly() {
#ifndef SHELL_TEST_WITHOUT_DEFAULT_DLL_DIRECTORIES
    DWORD major = 0, minor = 0;
    SystemVersion(major, minor);
    BOOL(WINAPI * setDefaultDirectories)(DWORD) = nullptr;
    // kernel32 is imported by every program, so loaded already.
    if (MayRestrictDllSearch(major, minor))
        Find(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories", setDefaultDirectories);
    g_restricted = setDefaultDirectories && setDefaultDirectories(kSearchSystem32);
#endif
    // Not SetDllDirectory(""), which XP has: the module started would
    // inherit it, and no longer find DLLs in its current folder.
}

void LoadSystemDllsFor(DllUse use) {
    if (g_restricted) return;
    for (const SystemDll& dll : kLoadedByName) {
        // One that the system lacks is not loaded from the system folder by
        // name either: nothing to do for it.
        if (dll.LoadedFor == use) (void)LoadSystemDll(dll.Name);
    }
}

HMODULE LoadSystemDll(const char* name) {
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0) return nullptr;
    size_t nameLength = std::strlen(name);
    if (length + 1 + nameLength >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    path[length] = '\\';
    std::memcpy(path + length + 1, name, nameLength + 1);
    // Restricted, the DLL's own imports come from the system folder anyway.
    // Otherwise the altered search looks for them in the DLL's folder first,
    // the system's, instead of the program's.
    return LoadLibraryExA(path, nullptr, g_restricted ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace shell
