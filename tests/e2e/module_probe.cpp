// Stands in for a module program: appends how it was started (its command
// line and current folder) to "<its own full name>.log", then ends.
#include <windows.h>

#include <cstring>
#include <cwchar>

int main() {
    // Its own name in Unicode: a copy whose name the ANSI code page cannot
    // hold still finds its log.
    wchar_t self[MAX_PATH + 8];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 3;
    // Wine names a program started from \\server\share\... "UNC\server\share\...".
    if (std::wcsncmp(self, L"UNC\\", 4) == 0) {
        self[0] = L'\\';
        std::wmemmove(self + 1, self + 3, length - 2);
        length -= 2;
    }
    std::wcscpy(self + length, L".log");
    char folder[MAX_PATH];
    if (!GetCurrentDirectoryA(MAX_PATH, folder)) return 3;

    HANDLE log = CreateFileW(self, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return 3;
    const char* commandLine = GetCommandLineA();
    DWORD written;
    bool ok = WriteFile(log, commandLine, static_cast<DWORD>(std::strlen(commandLine)), &written, nullptr) &&
              WriteFile(log, "|", 1, &written, nullptr) &&
              WriteFile(log, folder, static_cast<DWORD>(std::strlen(folder)), &written, nullptr) &&
              WriteFile(log, "\r\n", 2, &written, nullptr);
    CloseHandle(log);
    return ok ? 0 : 3;
}
