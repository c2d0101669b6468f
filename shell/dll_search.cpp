#include "shell/dll_search.h"

#include <cstring>

namespace shell {

namespace {

// Declared by the headers only for the systems that have it.
constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

// A plain zero until the search is restricted, so that it needs no
// initialiser: it is set before the program's initialisers run.
bool g_restricted = false;

}  // namespace

void SearchSystemFolderOnly() {
#ifndef SHELL_TEST_WITHOUT_DEFAULT_DLL_DIRECTORIES
    // Imported by every program, so loaded already.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    BOOL(WINAPI * setDefaultDirectories)(DWORD) = nullptr;
    Find(kernel, "SetDefaultDllDirectories", setDefaultDirectories);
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
