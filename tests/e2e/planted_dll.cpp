// A DLL that the tests put beside a program under the names of system DLLs.
// Its start-up code leaves "<its own full name>.loaded", naming the program
// that loaded it, so that a load shows even when the program then runs as if
// nothing had happened.
#include <windows.h>

// The entry the linker picks for a DLL built without the C runtime.
extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE self, DWORD reason, void*) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t marker[MAX_PATH + 8];
    DWORD length = GetModuleFileNameW(self, marker, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return TRUE;
    lstrcpyW(marker + length, L".loaded");
    char host[MAX_PATH + 2];
    DWORD hostLength = GetModuleFileNameA(nullptr, host, MAX_PATH);
    host[hostLength++] = '\r';
    host[hostLength++] = '\n';
    HANDLE file = CreateFileW(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return TRUE;
    DWORD written;
    // A short write still leaves the mark: the file exists.
    (void)WriteFile(file, host, hostLength, &written, nullptr);
    CloseHandle(file);
    return TRUE;
}
