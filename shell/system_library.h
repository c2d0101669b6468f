// DLLs of the system folder that only some runs need, loaded when they do
// rather than imported, so that a run without them does not pay for them.
#pragma once

#include <windows.h>

#include <cstdint>

namespace shell {

// Loads `name` ("\\comdlg32.dll") from the system folder by its full name: a
// plain name would also be looked for beside the program, on the server
// share. Null, with `failure` set to the system's code, when it cannot.
HMODULE LoadSystemLibrary(const char* name, uint32_t& failure);

// The function `name` of `library`, as the import table would find it; null
// when it is not there.
template <typename Call>
void Find(HMODULE library, const char* name, Call& call) {
    // Through void (*)(), the one type any function pointer may be cast to unseen.
    call = reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

}  // namespace shell
