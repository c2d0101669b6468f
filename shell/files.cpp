// The file operations behind the path file.
#include "shell/handles.h"
#include "shell/shell.h"

namespace shell {

bool GetAttributes(const char* name, uint32_t& attributes) {
    DWORD found = GetFileAttributesA(name);
    if (found == INVALID_FILE_ATTRIBUTES) return false;
    attributes = found;
    return true;
}

bool FindFirst(const char* name, FoundEntry& entry) {
    WIN32_FIND_DATAA data;
    UniqueFind search(FindFirstFileA(name, &data));
    if (!search.Valid()) return false;
    entry.Attributes = data.dwFileAttributes;
    FILETIME local;
    SYSTEMTIME time;
    entry.LocalYear =
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &time)
            ? time.wYear
            : 0;
    return true;
}

bool CreateFolder(const char* name) { return CreateDirectoryA(name, nullptr) != FALSE; }

bool RemoveFile(const char* name) { return DeleteFileA(name) != FALSE; }

File::~File() { (void)Close(); }

uint32_t File::CreateForWrite(const char* name) {
    HANDLE opened = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return GetLastError();
    (void)Close();
    handle_ = opened;
    return 0;
}

uint32_t File::OpenForRead(const char* name) {
    HANDLE opened = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return GetLastError();
    (void)Close();
    handle_ = opened;
    return 0;
}

uint32_t File::Write(const char* bytes, size_t count) {
    while (count) {
        DWORD piece = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!WriteFile(handle_, bytes, piece, &written, nullptr)) return GetLastError();
        // A write that only partly fits still succeeds; what did not fit is
        // the full disk's doing.
        if (written == 0) return ERROR_DISK_FULL;
        bytes += written;
        count -= written;
    }
    return 0;
}

uint32_t File::Read(char* buffer, size_t capacity, size_t& got) {
    DWORD piece = capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
    DWORD read = 0;
    if (!ReadFile(handle_, buffer, piece, &read, nullptr)) return GetLastError();
    got = read;
    return 0;
}

uint32_t File::Close() {
    if (!handle_) return 0;
    HANDLE open = handle_;
    handle_ = nullptr;
    return CloseHandle(open) ? 0 : GetLastError();
}

}  // namespace shell
