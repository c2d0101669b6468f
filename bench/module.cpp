// The module the benchmark starts: a program that ends at once, so that its
// own run costs the least. Built with the launchers' flags and entry.
#include <windows.h>

extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void WINAPI LauncherEntry() {
    ExitProcess(0);
}
