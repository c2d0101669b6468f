// The looks of GravaCaminho /verificar that need the system, for its tests.
#pragma once

#include <windows.h>

#include "installer/verificar.h"

// Whether the held folder `folder` (opened with READ_CONTROL) is locked as
// /proteger leaves it: owned by the administrators, with installer/lock_acl.h's
// list, protected from what is above. Read through the handle only.
FolderReport LookAtLock(HANDLE folder);
