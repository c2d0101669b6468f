#include "launcher/path_file.h"

#include <cstring>

#include "shell/shell.h"

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kCtrlZ = 26;

// The system's codes that the path file meets beyond the runtime's own table.
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorFilenameExcedRange = 206;

// How many names a write tries for its temporary file before it gives up.
constexpr unsigned kNameAttempts = 8;

// Whether a file's local last-write year can be held in a DOS date.
constexpr bool InDosDateRange(int year) { return year >= 1980 && year <= 2107; }

}  // namespace

const char* EInOutError::Message(MessageBuffer& buffer) const {
    switch (ErrorCode) {
        case 2: return "File not found";
        case 3: return "Invalid filename";
        case 4: return "Too many open files";
        case 5: return "File access denied";
        case 100: return "Read beyond end of file";
        case 101: return "Disk full";
        case 106: return "Invalid numeric input";
        default: break;
    }
    static constexpr char kPrefix[] = "I/O error ";
    std::memcpy(buffer.text, kPrefix, sizeof kPrefix - 1);
    *WriteDecimal(buffer.text + sizeof kPrefix - 1, ErrorCode) = '\0';
    return buffer.text;
}

bool Line1Reader::Feed(const char* bytes, size_t count, ByteString& line) {
    size_t i = 0;
    while (!ended_ && i < count) {
        if (pendingCr_) {
            pendingCr_ = false;
            if (bytes[i] == kLf) {
                ended_ = true;
                break;
            }
            // A lone CR is dropped; the byte after it is looked at afresh.
        }
        // Copy the run of ordinary bytes in one go: a line of megabytes must
        // not cost an append per byte.
        size_t run = i;
        while (run < count && bytes[run] != kCr && bytes[run] != kLf && bytes[run] != kCtrlZ) ++run;
        if (run > i && !line.Append(bytes + i, run - i)) {
            outOfMemory_ = true;
            return false;
        }
        i = run;
        if (i == count) break;
        if (bytes[i] == kCr) pendingCr_ = true;
        else ended_ = true;  // LF or Ctrl-Z
        ++i;
    }
    return ended_;
}

bool CutLine1(const char* bytes, size_t count, ByteString& line) {
    Line1Reader reader;
    reader.Feed(bytes, count, line);
    return !reader.OutOfMemory();
}

bool FolderExists(const char* name) {
    uint32_t attributes;
    return shell::GetAttributes(name, attributes) && (attributes & shell::kAttributeDirectory);
}

void EnsurePathFileFolder() {
    if (!FolderExists(kPathFileFolder)) (void)shell::CreateFolder(kPathFileFolder);
}

bool FileExists(const char* name, Generation generation, uint32_t* failure) {
    uint32_t code = 0;
    if (!failure) failure = &code;
    *failure = 0;
    if (name[0] == '\0') return false;
    if (std::strlen(name) >= kMaxPath) {
        *failure = kErrorFilenameExcedRange;
        return false;
    }
    if (generation == Generation::Newer) {
        uint32_t attributes;
        return shell::GetAttributes(name, attributes, failure) && !(attributes & shell::kAttributeDirectory);
    }
    // Older: the first match of a search, which lets wildcards through and
    // turns away files whose time a DOS date cannot hold.
    shell::FoundEntry entry;
    return shell::FindFirst(name, entry, failure) && !(entry.Attributes & shell::kAttributeDirectory) &&
           InDosDateRange(entry.LocalYear);
}

bool MayWaitOnServer(const char* name) {
    auto slash = [](char c) { return c == '\\' || c == '/'; };
    if (name[0] == '\0') return false;  // tested without a look at any drive
    if (slash(name[0]) && slash(name[1])) return true;
    bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    if (letter && name[1] == ':') {
        const char root[] = {name[0], ':', '\\', '\0'};
        return !shell::IsLocalFixedDrive(root);
    }
    return !shell::IsLocalFixedDrive(nullptr);
}

EInOutError WritePathFile(const char* fileName, const char* path, size_t pathLength, ReadOnlyFile readOnly,
                          HeldWrite held) {
    ByteString content;
    if (!content.Append(path, pathLength) || !content.Append("\r\n")) return {kErrorNotEnoughMemory};
    return WriteWholeFile(fileName, content.CStr(), content.Length(), readOnly, held);
}

EInOutError WriteWholeFile(const char* fileName, const char* bytes, size_t count, ReadOnlyFile readOnly,
                           HeldWrite held) {
    shell::RemoveStaleTemporaries(fileName, held.Folder);
    // The bytes go to a file of their own first, which then takes the path
    // file's place whole: whatever fails, what was there stays as it was. They
    // reach the disk before it does, so that after a power cut the name holds
    // the old bytes or the new ones, never bytes that were not written yet.
    // The file stays open, shared with nobody, from its making to its
    // rename: what takes the name is the file that was written.
    ByteString temporary;
    shell::File file;
    // A taken name may be a link that someone put there to have the write
    // land elsewhere: another name, never that one.
    unsigned attempt = 0;
    uint32_t code;
    do {
        if (!shell::TemporaryNameBeside(fileName, attempt, temporary)) return {kErrorNotEnoughMemory};
        code = file.CreateNew(temporary.CStr(), held.Folder, held.Descriptor);
    } while (code == kErrorFileExists && ++attempt < kNameAttempts);
    if (code) return {code};
    code = file.Write(bytes, count);
    if (!code) code = file.Flush();
    if (!code) code = file.PutInPlace(fileName, readOnly == ReadOnlyFile::Replace, held.Attributes);
    if (code) (void)file.Discard();  // a leftover only clutters the folder
    else code = file.Close();
    return {code};
}

EInOutError ReadPathFile(const char* fileName, ByteString& line) {
    shell::File file;
    if (uint32_t code = file.OpenForRead(fileName)) return {code};
    line.Clear();
    Line1Reader reader;
    char chunk[4096];
    while (!reader.Ended()) {
        size_t got = 0;
        if (uint32_t code = file.Read(chunk, sizeof chunk, got)) return {code};
        if (got == 0) reader.Finish();
        else reader.Feed(chunk, got, line);
        if (reader.OutOfMemory()) return {kErrorNotEnoughMemory};
    }
    return {file.Close()};
}
