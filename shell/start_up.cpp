#include "shell/start_up.h"

#include "shell/dll_search.h"

// Dynamic initialisers of namespace-scope objects, listed by the linker after
// a first entry (their count, or -1) and ended by a null entry.
extern "C" void (*__CTOR_LIST__[])();

// A namespace-scope object with a destructor registers it here from its
// initialiser. Nothing runs at exit: the process ends with ExitProcess, which
// gives back all its memory at once, and such objects (the two process-wide
// strings of launcher/launcher.cpp) hold nothing but memory.
extern "C" int atexit(void (*)()) { return 0; }

namespace shell {

void StartUp() {
    // Before anything can load a DLL by name, the initialisers included.
    SearchSystemFolderOnly();
    // From the last to the first, as the C runtime runs them.
    void (**last)() = __CTOR_LIST__;
    while (last[1]) ++last;
    for (; last != __CTOR_LIST__; --last) (*last)();
}

}  // namespace shell
