// How a shipped program (a launcher, GravaCaminho) starts: at an entry of its
// own, named to the linker by cmake/shipped.cmake, not in the C runtime's
// start-up code, which costs kilobytes and time at every start and reads
// nothing that these programs use (no arguments from it, no environment, no
// thread-local data, no floating point). msvcrt.dll still provides the C
// functions they call; it sets itself up when it is loaded.
#pragma once

#include <windows.h>

// Declares the entry `name`. On i686 the system calls it with a stack aligned
// to 4 bytes only; the compiler may assume more.
#define SHIPPED_ENTRY(name) \
    extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void WINAPI name()

namespace shell {

// First thing at the entry: DLLs loaded by name come from the system folder
// only, from here on; then the initialisers of namespace-scope objects run.
void StartUp();

}  // namespace shell
