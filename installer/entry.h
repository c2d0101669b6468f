// What GravaCaminho's privileged steps need of the process: the privileges
// that let the system account act on a file whatever its list says. What an
// entry is (EntryState, EntryCheck, CheckOpenEntry) and the steps through
// handles are shell/held_files.h's.
#pragma once

#include <windows.h>

#include "shell/handles.h"
#include "shell/held_files.h"

// Enables, in this process's token, the privileges that let the lock take a
// file whatever its list says (ownership, restore, backup). A privilege the
// token lacks is no error: the lock's own calls then say what they miss.
void EnablePrivileges();
