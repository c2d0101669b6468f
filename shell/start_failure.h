// When a start that failed is worth trying again, and the one way to do so.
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

// Calls `start`, a CreateProcess that says whether it succeeded, until it
// succeeds, fails for a reason about the program, or has failed
// kStartAttempts times; GetLastError() then holds the last failure.
template <typename Start>
bool StartTryingAgain(Start start) {
    for (int attempt = 1;; ++attempt) {
        if (start()) return true;
        if (attempt == kStartAttempts || !SaysNothingAboutTheProgram(GetLastError())) return false;
        Sleep(kPauseBeforeAnotherStart);
    }
}

}  // namespace shell
