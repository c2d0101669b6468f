// Where the programs' DLLs come from. The launchers are started from wherever
// their zip was unpacked, or from a share, and GravaCaminho from the package's
// folder: places that people other than the user may write to. A DLL put
// there under a system DLL's name must never be loaded.
#pragma once

#include <windows.h>

namespace shell {

// What makes a program load a system DLL by name once it has started.
enum class DllUse {
    Windows,         // its first window or message box (user32)
    OpenFileDialog,  // the open-file dialog (comdlg32 and the shell DLLs it uses)
};

struct SystemDll {
    const char* Name;
    DllUse LoadedFor;
};

// The system DLLs that the programs were seen to load by name after their
// entry, in Wine's loader trace (WINEDEBUG=+module) of a configured run, of a
// first run through the warning and the open-file dialog, and of GravaCaminho,
// which loads none. Where the system cannot keep the program's folder out of
// the search, each is loaded first by its full name in the system folder: a
// DLL already loaded is found by its name, without a search.
inline constexpr SystemDll kLoadedByName[] = {
    {"uxtheme.dll", DllUse::Windows},         {"rpcrt4.dll", DllUse::Windows},
    {"combase.dll", DllUse::Windows},         {"ole32.dll", DllUse::Windows},
    {"comctl32.dll", DllUse::OpenFileDialog}, {"shcore.dll", DllUse::OpenFileDialog},
    {"shlwapi.dll", DllUse::OpenFileDialog},  {"shell32.dll", DllUse::OpenFileDialog},
    {"compstui.dll", DllUse::OpenFileDialog}, {"winspool.drv", DllUse::OpenFileDialog},
    {"msimg32.dll", DllUse::OpenFileDialog},
};

// Called first thing, before any window, box or dialog: DLLs loaded by name
// come from the system folder only, never from the program's folder nor the
// current one, where the system can say so (SetDefaultDllDirectories, from
// Windows 7 on: Vista takes the preloads). Uses nothing that the program's
// initialisers set up.
void SearchSystemFolderOnly();

// Where SearchSystemFolderOnly did not restrict the search (Windows XP, Vista,
// and 7 without the update that brought SetDefaultDllDirectories): loads
// the DLLs of kLoadedByName used for `use` from the system folder. Elsewhere
// it does nothing. Called before the first window, and before the dialog.
void LoadSystemDllsFor(DllUse use);

// Loads a DLL of the system folder by its full name, its own imports from the
// system folder too. Null when it cannot, with the code in GetLastError. DLLs
// that only some runs need are loaded so, rather than imported, so that a run
// without them does not pay for them.
HMODULE LoadSystemDll(const char* name);

// The function `name` of `library`, as the import table would find it; null
// when it is not there.
template <typename Call>
void Find(HMODULE library, const char* name, Call& call) {
    // Through void (*)(), the one type any function pointer may be cast to unseen.
    call = reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

}  // namespace shell
