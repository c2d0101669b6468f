// The program entry of every deliverable; LAUNCHER_PROFILE names its row of
// profiles.def. The command line is not looked at. How the programs start:
// shell/start_up.h.
#include <windows.h>

#include "launcher/launcher.h"
#include "profiles/profiles.h"
#include "shell/application.h"
#include "shell/dll_search.h"
#include "shell/start_up.h"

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

// The entry named to the linker (-e).
SHIPPED_ENTRY(LauncherEntry) {
    shell::StartUp();
    // Before the first window; the initialisers make none.
    shell::LoadSystemDllsFor(shell::DllUse::Windows);
    ExitProcess(static_cast<UINT>(RunLauncher()));
}
