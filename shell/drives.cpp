// What kind of drive a name lies on.
#include <windows.h>

#include "shell/shell.h"

namespace shell {

bool IsLocalFixedDrive(const char* root) {
    UINT type = GetDriveTypeA(root);
    return type == DRIVE_FIXED || type == DRIVE_RAMDISK;
}

}  // namespace shell
