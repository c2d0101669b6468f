// The program entry of every deliverable; LAUNCHER_PROFILE names its row of
// profiles.def. The command line is not looked at.
//
// The programs start here, not in the C runtime's start-up code: they read no
// arguments and no environment, use no thread-local data and no floating point,
// so all that start-up would do is cost a few kilobytes and some time on every
// start. msvcrt.dll still provides the few C functions used (memory, strings);
// it sets itself up when it is loaded.
#include <windows.h>

#include <cstdlib>

#include "launcher/launcher.h"
#include "profiles/profiles.h"
#include "shell/application.h"
#include "shell/dll_search.h"

#ifndef LAUNCHER_PROFILE
#error "build each deliverable with LAUNCHER_PROFILE set to its row of profiles.def"
#endif

namespace {

// A copy made while compiling, so that the program holds its own row's texts
// and not the whole table's.
constexpr Profile kProfile = ProfileOf(ProfileId::LAUNCHER_PROFILE);

int RunLauncher() {
    const Profile& profile = kProfile;
    TFrmChama form(profile);
    shell::FormSettings settings{};
    settings.ClientWidth = profile.ClientWidth;
    settings.ClientHeight = profile.ClientHeight;
    settings.DefaultPosition = profile.PlatformGeneration == Generation::Newer;
    settings.Left = kOlderWindowLeft;
    settings.Top = kOlderWindowTop;
    settings.ExitCodeWhenClosed = kExitNotStarted;
    shell::FormHandlers handlers{
        [](void* self) { static_cast<TFrmChama*>(self)->FormCreate(self); },
        [](void* self) { static_cast<TFrmChama*>(self)->FormShow(self); },
        [](void* self, uint32_t code) { static_cast<TFrmChama*>(self)->WindowsFailed(code); },
        [](void* self) { static_cast<TFrmChama*>(self)->FormStartMinimised(self); },
        &form,
    };
    return shell::RunApplication(settings, handlers);
}

}  // namespace

// Dynamic initialisers of namespace-scope objects, listed by the linker after
// a first entry (their count, or -1) and ended by a null entry. Like the C
// runtime, run them from the last to the first.
extern "C" void (*__CTOR_LIST__[])();

// A namespace-scope object with a destructor registers it here from its
// initialiser. Nothing runs at exit: the process ends with ExitProcess, which
// gives back all its memory at once, and such objects (the two process-wide
// strings of launcher/launcher.cpp) hold nothing but memory.
extern "C" int atexit(void (*)()) { return 0; }

// The entry named to the linker (-e). On i686 the system calls it with a stack
// aligned to 4 bytes only; the compiler may assume more.
extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void WINAPI LauncherEntry() {
    // Before anything can load a DLL by name, the initialisers included.
    shell::SearchSystemFolderOnly();
    shell::LoadSystemDllsFor(shell::DllUse::Windows);
    void (**last)() = __CTOR_LIST__;
    while (last[1]) ++last;
    for (; last != __CTOR_LIST__; --last) (*last)();
    ExitProcess(static_cast<UINT>(RunLauncher()));
}
