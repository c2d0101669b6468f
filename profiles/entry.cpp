// The program entry of every deliverable; LAUNCHER_PROFILE names its row of
// profiles.def. The command line is not looked at.
#include <windows.h>

#include "launcher/launcher.h"
#include "profiles/profiles.h"
#include "shell/application.h"

#ifndef LAUNCHER_PROFILE
#error "build each deliverable with LAUNCHER_PROFILE set to its row of profiles.def"
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const Profile& profile = ProfileOf(ProfileId::LAUNCHER_PROFILE);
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
        &form,
    };
    return shell::RunApplication(settings, handlers);
}
