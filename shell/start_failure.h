// When a start that failed is worth trying again.
#pragma once

#include <windows.h>

namespace shell {

// A start can fail for a reason that says nothing about the program: the
// system short of resources for a moment, or Wine's internal error when many
// programs start at once. The same start a moment later succeeds, where the
// user would otherwise be told that the server is off.
inline constexpr int kStartAttempts = 3;
inline constexpr DWORD kPauseBeforeAnotherStart = 50;  // ms

inline bool SaysNothingAboutTheProgram(DWORD error) {
    return error == ERROR_INTERNAL_ERROR || error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
           error == ERROR_NO_SYSTEM_RESOURCES;
}

}  // namespace shell
