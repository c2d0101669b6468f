// The module the benchmark starts: notes the moment it begins and ends at
// once, so that its own run costs the least. Built with the launchers' flags
// and entry.
//
// The moment is its performance counter, one clock for every process on the
// machine, written into the section the timer made (see timer.cpp); started
// without the timer, it only ends.
#include <windows.h>

#include "module_start.h"

extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void WINAPI LauncherEntry() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (HANDLE section = OpenFileMappingA(FILE_MAP_WRITE, FALSE, kModuleStartSection)) {
        if (void* view = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, sizeof(ModuleStart))) {
            static_cast<volatile ModuleStart*>(view)->Counter = now.QuadPart;
            UnmapViewOfFile(view);
        }
        CloseHandle(section);
    }
    ExitProcess(0);
}
