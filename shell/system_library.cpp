/*
 * Joins the system folder and the name in a fixed buffer and loads the result by that path.
 */
#include "shell/system_library.h"

#include <cstring>

namespace shell {

HMODULE LoadSystemLibrary(const char* name, uint32_t& failure) {
    char path[MAX_PATH];
    const size_t nameSize = std::strlen(name) + 1;
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0) {
        failure = GetLastError();
        return nullptr;
    }
    // nameSize counts the NUL; a folder too long for the buffer gives a length above MAX_PATH and
    // is caught here too.
    if (length + nameSize > MAX_PATH) {
        failure = ERROR_FILENAME_EXCED_RANGE;
        return nullptr;
    }
    std::memcpy(path + length, name, nameSize);
    HMODULE library = LoadLibraryA(path);
    if (!library) failure = GetLastError();
    return library;
}

}  // namespace shell
