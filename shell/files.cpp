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

namespace {

// `name`, then this process's id and `ending`: no other running program
// makes the same name, and a run that died leaves at most a stray file.
bool NameBeside(const char* name, const char* ending, ByteString& beside) {
    beside.Clear();
    return beside.Append(name) && beside.Append('.') && beside.AppendDecimal(GetCurrentProcessId()) &&
           beside.Append(ending);
}

}  // namespace

bool TemporaryNameBeside(const char* name, ByteString& temporary) {
    return NameBeside(name, ".tmp", temporary);
}

uint32_t PutInPlace(const char* temporary, const char* name) {
    DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // No file to keep: a move, which the system refuses onto a folder (5).
        return MoveFileExA(temporary, name, MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
    }
    // A file is there. A move would report one that another program holds
    // open as access denied (5); ReplaceFile reports it as the sharing
    // violation (32) it is. With a backup name, none of its own failures can
    // lose the file it replaces.
    ByteString backup;
    if (!NameBeside(name, ".bak", backup)) return ERROR_NOT_ENOUGH_MEMORY;
    if (ReplaceFileA(name, temporary, backup.CStr(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        (void)DeleteFileA(backup.CStr());  // the replaced file; a leftover only clutters the folder
        return 0;
    }
    DWORD code = GetLastError();
    // The replaced file went to the backup name, the new one did not take
    // its place: the replaced one goes back (should that fail too, it is
    // still there under the backup name).
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) (void)MoveFileExA(backup.CStr(), name, 0);
    return code;
}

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
