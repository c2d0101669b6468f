// The file operations behind the path file.
#include <cstring>

#include "shell/handles.h"
#include "shell/shell.h"

namespace shell {

bool GetAttributes(const char* name, uint32_t& attributes, uint32_t* failure) {
    DWORD found = GetFileAttributesA(name);
    if (found == INVALID_FILE_ATTRIBUTES) {
        if (failure) *failure = GetLastError();
        return false;
    }
    attributes = found;
    return true;
}

bool FindFirst(const char* name, FoundEntry& entry, uint32_t* failure) {
    WIN32_FIND_DATAA data;
    UniqueFind search(FindFirstFileA(name, &data));
    if (!search.Valid()) {
        if (failure) *failure = GetLastError();
        return false;
    }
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

constexpr char kTemporaryEnding[] = ".tmp";

// `name`, then this process's id and `ending`: no other running program
// makes the same name, and a run that died leaves at most a stray file. A
// later attempt adds digits that nobody can tell in advance.
bool NameBeside(const char* name, unsigned attempt, const char* ending, ByteString& beside) {
    beside.Clear();
    if (!beside.Append(name) || !beside.Append('.') || !beside.AppendDecimal(GetCurrentProcessId()))
        return false;
    if (attempt && !beside.AppendDecimal(GetTickCount() ^ (attempt * 2654435761u))) return false;
    return beside.Append(ending);
}

// Whether `entry`, a name without its folder, is `<last part>.<process id>.tmp`:
// a temporary file that some run made for the file whose name ends in
// `lastPart`. The search that found it also matches short names and longer
// middles, so the whole name is checked.
bool IsTemporaryOf(const char* lastPart, const char* entry) {
    const size_t lastLength = std::strlen(lastPart);
    const size_t entryLength = std::strlen(entry);
    const size_t endingLength = sizeof kTemporaryEnding - 1;
    if (entryLength <= lastLength + 1 + endingLength || _strnicmp(entry, lastPart, lastLength) != 0 ||
        entry[lastLength] != '.' || _stricmp(entry + entryLength - endingLength, kTemporaryEnding) != 0)
        return false;
    for (const char* digit = entry + lastLength + 1; digit < entry + entryLength - endingLength; ++digit)
        if (*digit < '0' || *digit > '9') return false;
    return true;
}

uint64_t Ticks(const FILETIME& time) { return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

// A writer puts its temporary file in place moments after its last write, so
// one last written longer ago than this has no writer any more (in 100 ns).
constexpr uint64_t kStaleAfter = 60ull * 10'000'000;

}  // namespace

bool TemporaryNameBeside(const char* name, unsigned attempt, ByteString& temporary) {
    return NameBeside(name, attempt, kTemporaryEnding, temporary);
}

void RemoveStaleTemporaries(const char* name) {
    ByteString pattern;
    if (!pattern.Append(name) || !pattern.Append(".*") || !pattern.Append(kTemporaryEnding)) return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const char* lastSlash = std::strrchr(name, '\\');
    const size_t folderLength = lastSlash ? static_cast<size_t>(lastSlash - name) + 1 : 0;
    WIN32_FIND_DATAA entry;
    UniqueFind search(FindFirstFileA(pattern.CStr(), &entry));
    if (!search.Valid()) return;
    do {
        // A young one may still be on its way into place, and one still open
        // for writing refuses the delete: either is left to a later write.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !IsTemporaryOf(name + folderLength, entry.cFileName) ||
            Ticks(entry.ftLastWriteTime) + kStaleAfter > Ticks(now))
            continue;
        ByteString stale;
        if (stale.Append(name, folderLength) && stale.Append(entry.cFileName))
            (void)DeleteFileA(stale.CStr());  // what stays only clutters the folder
    } while (FindNextFileA(search.Get(), &entry));
}

uint32_t PutInPlace(const char* temporary, const char* name, bool replaceReadOnly) {
    DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // No file to keep: a move, which the system refuses onto a folder (5).
        // The bytes were flushed before, so the name never holds bytes that
        // are not on the disk. The flag makes the call wait for a move that
        // has to copy; a rename on one volume still reaches the disk in the
        // file system's own time, so after a power cut the name may be
        // missing yet, as it was before.
        return MoveFileExA(temporary, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : GetLastError();
    }
    // A read-only file is one that is not to be written: refused as opening
    // it for writing always was, whatever the replace would do for this user.
    // The administrators' own tool replaces it, and the new file is read-only
    // in its turn.
    const DWORD readOnly = attributes & FILE_ATTRIBUTE_READONLY;
    if (readOnly && !replaceReadOnly) return ERROR_ACCESS_DENIED;
    // The new file is hidden or system as the old one was before it takes
    // the old one's place (the replace does not carry them over under Wine),
    // so that the name never shows without them.
    if (DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        kept && !SetFileAttributesA(temporary, kept | FILE_ATTRIBUTE_ARCHIVE))
        return GetLastError();
    // The replace needs to write the old file.
    if (readOnly && !SetFileAttributesA(name, attributes & ~FILE_ATTRIBUTE_READONLY)) return GetLastError();
    // A move would report a file that another program holds open as access
    // denied (5); ReplaceFile reports it as the sharing violation (32) it is.
    // With a backup name, none of its own failures can lose the file it
    // replaces. It has no flag to write the replace through (its
    // REPLACEFILE_WRITE_THROUGH is documented as unsupported); the new bytes
    // are on the disk already, so after a power cut the name holds the old
    // file or the new one, each whole.
    ByteString backup;
    DWORD code = 0;
    if (!NameBeside(name, 0, ".bak", backup)) {
        code = ERROR_NOT_ENOUGH_MEMORY;
    } else if (ReplaceFileA(name, temporary, backup.CStr(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                            nullptr)) {
        (void)DeleteFileA(backup.CStr());  // the replaced file; a leftover only clutters the folder
    } else {
        code = GetLastError();
        // The replaced file went to the backup name, the new one did not take
        // its place: the replaced one goes back. Should that fail too, it
        // stays under the backup name and `name` is missing.
        if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            (void)MoveFileExA(backup.CStr(), name, MOVEFILE_WRITE_THROUGH);
    }
    // The file in place, new or old, read-only as the old one was; should
    // that fail, it is only writable.
    if (DWORD now = GetFileAttributesA(name); readOnly && now != INVALID_FILE_ATTRIBUTES)
        (void)SetFileAttributesA(name, now | FILE_ATTRIBUTE_READONLY);
    return code;
}

File::~File() { (void)Close(); }

uint32_t File::CreateNew(const char* name) {
    // Not through a link either: a name that is a link is taken.
    HANDLE opened = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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

uint32_t File::Flush() { return FlushFileBuffers(handle_) ? 0 : GetLastError(); }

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
