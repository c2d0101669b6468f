// The file operations behind the path file.
#include <cstring>
#include <new>

#include "shell/handles.h"
#include "shell/held_files.h"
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

namespace {

// The folder part and the bare name of `name`, widened as the ANSI calls
// widen them: "C:\\dir\\f.txt" gives "C:\\dir" and "f.txt", "C:\\f.txt" gives
// "C:\\" and "f.txt".
struct SplitName {
    wchar_t Folder[MAX_PATH + 1];
    wchar_t Bare[MAX_PATH + 1];
    bool Valid = false;
};

SplitName Split(const char* name) {
    SplitName split;
    const char* lastSlash = std::strrchr(name, '\\');
    const size_t folderLength = lastSlash ? static_cast<size_t>(lastSlash - name) : 0;
    if (!lastSlash || folderLength >= MAX_PATH - 1) return split;
    char folder[MAX_PATH + 1];
    std::memcpy(folder, name, folderLength);
    folder[folderLength] = '\0';
    // A drive's root keeps its backslash: "C:" alone is that drive's current folder.
    if (folderLength == 2 && folder[1] == ':') lstrcatA(folder, "\\");
    split.Valid = MultiByteToWideChar(CP_ACP, 0, folder, -1, split.Folder, MAX_PATH + 1) > 0 &&
                  MultiByteToWideChar(CP_ACP, 0, lastSlash + 1, -1, split.Bare, MAX_PATH + 1) > 0;
    return split;
}

// The folder of a path file, for a write that runs as the user, held as
// HeldFolder holds one but followed where the user's own c:\\zandolir leads:
// his link is his to follow. A missing folder is a path not found (3), as a
// create in it says.
DWORD HoldUsersFolder(const wchar_t* name, HeldFolder& folder) {
    UniqueFile opened(CreateFileW(name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                  kShareAllButDeletion, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr));
    if (!opened.Valid()) return MeansMissing(GetLastError()) ? ERROR_PATH_NOT_FOUND : LastError();
    folder = HeldFolder(static_cast<UniqueFile&&>(opened));
    return 0;
}

struct StaleSearch {
    HANDLE Folder;
    const wchar_t* LastPart;
    uint64_t Now;
};

// Deletes `entry` of the folder when it is a temporary file of the search's
// name that nobody has written for a while.
bool RemoveIfStale(void* context, const wchar_t* entry, size_t length, DWORD attributes) {
    const auto& search = *static_cast<const StaleSearch*>(context);
    char name[MAX_PATH + 1];
    char lastPart[MAX_PATH + 1];
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || length > MAX_PATH) return true;
    wchar_t bare[MAX_PATH + 1];
    lstrcpynW(bare, entry, static_cast<int>(length) + 1);
    if (WideCharToMultiByte(CP_ACP, 0, bare, -1, name, sizeof name, nullptr, nullptr) <= 0 ||
        WideCharToMultiByte(CP_ACP, 0, search.LastPart, -1, lastPart, sizeof lastPart, nullptr, nullptr) <=
            0 ||
        !IsTemporaryOf(lastPart, name))
        return true;
    // The time is the handle's: the file looked at is the one deleted. A
    // young one may still be on its way into place, and one still open for
    // writing refuses the open: either is left to a later write.
    UniqueFile stale;
    FILETIME written;
    if (OpenInFolder(search.Folder, bare, DELETE | FILE_READ_ATTRIBUTES, 0, InFolder::Existing, stale) ||
        !GetFileTime(stale.Get(), nullptr, nullptr, &written) || Ticks(written) + kStaleAfter > search.Now)
        return true;
    (void)DeleteOpen(stale.Get());  // what stays only clutters the folder
    return true;
}

}  // namespace

void RemoveStaleTemporaries(const char* name, const HeldFolder* heldFolder) {
    const SplitName split = Split(name);
    if (!split.Valid) return;
    HeldFolder own;
    if (!heldFolder && HoldUsersFolder(split.Folder, own)) return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    StaleSearch search = {heldFolder ? heldFolder->Get() : own.Get(), split.Bare, Ticks(now)};
    (void)ListFolder(search.Folder, RemoveIfStale, &search);  // a folder that cannot be listed is only untidy
}

// The file, and the folder it is made in: held by the caller, or by the
// file itself.
struct File::Open {
    UniqueFile Handle;
    HeldFolder Own;
    const HeldFolder* Folder = nullptr;
};
File::File() {
    static_assert(sizeof(Open) <= sizeof state_ && alignof(Open) <= alignof(void*));
    new (state_) Open();
}

File::~File() {
    (void)Close();
    State().~Open();
}

File::Open& File::State() { return *std::launder(reinterpret_cast<Open*>(state_)); }

uint32_t File::CreateNew(const char* name, const HeldFolder* heldFolder, void* descriptor) {
    (void)Close();
    const SplitName split = Split(name);
    if (!split.Valid) return ERROR_INVALID_NAME;
    Open& open = State();
    if (!heldFolder) {
        if (DWORD code = HoldUsersFolder(split.Folder, open.Own)) return code;
        heldFolder = &open.Own;
    }
    // Not through a link either: a name that is a link is taken.
    UniqueFile created;
    if (DWORD code = OpenInFolder(heldFolder->Get(), split.Bare,
                                  GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0,
                                  InFolder::New, created, nullptr, descriptor)) {
        open.Own.LetGo();
        return code;
    }
    // A new name of its own, and nobody else's name for it.
    if (EntryCheck check = CheckOpenEntry(created.Get(), INVALID_FILE_ATTRIBUTES);
        check.State != EntryState::Plain) {
        (void)DeleteOpen(created.Get());  // refused either way; a leftover only clutters the folder
        open.Own.LetGo();
        return check.State == EntryState::Unknown ? check.ErrorCode : ERROR_CANT_ACCESS_FILE;
    }
    open.Handle = static_cast<UniqueFile&&>(created);
    open.Folder = heldFolder;
    return 0;
}

uint32_t File::PutInPlace(const char* name, bool replaceReadOnly, const uint32_t* attributes) {
    const SplitName split = Split(name);
    if (!split.Valid) return ERROR_INVALID_NAME;
    const Open& open = State();
    if (!open.Handle.Valid() || !open.Folder) return ERROR_INVALID_HANDLE;
    const DWORD given = attributes ? *attributes : 0;
    return ::PutInPlace(open.Folder->Get(), open.Handle.Get(), split.Bare, replaceReadOnly,
                        attributes ? &given : nullptr);
}

uint32_t File::Discard() {
    if (!State().Handle.Valid()) return 0;
    const DWORD code = DeleteOpen(State().Handle.Get());
    if (DWORD closed = Close(); !code) return closed;
    return code;
}

uint32_t File::OpenForRead(const char* name) {
    UniqueFile opened(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!opened.Valid()) return GetLastError();
    (void)Close();
    State().Handle = static_cast<UniqueFile&&>(opened);
    return 0;
}

uint32_t File::Write(const char* bytes, size_t count) {
    while (count) {
        DWORD piece = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!WriteFile(State().Handle.Get(), bytes, piece, &written, nullptr)) return GetLastError();
        // A write that only partly fits still succeeds; what did not fit is
        // the full disk's doing.
        if (written == 0) return ERROR_DISK_FULL;
        bytes += written;
        count -= written;
    }
    return 0;
}

uint32_t File::Flush() { return FlushFileBuffers(State().Handle.Get()) ? 0 : GetLastError(); }

uint32_t File::Read(char* buffer, size_t capacity, size_t& got) {
    DWORD piece = capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
    DWORD read = 0;
    if (!ReadFile(State().Handle.Get(), buffer, piece, &read, nullptr)) return GetLastError();
    got = read;
    return 0;
}

uint32_t File::Close() {
    Open& open = State();
    open.Own.LetGo();  // only held, never written
    open.Folder = nullptr;
    if (!open.Handle.Valid()) return 0;
    // Closed here rather than by the owner, whose close says nothing: a
    // written file's close can be where a full disk or a lost server shows.
    return CloseHandle(open.Handle.Release()) ? 0 : GetLastError();
}

}  // namespace shell
