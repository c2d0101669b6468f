// The path file: the folder that holds it, the existence tests, the write and
// the read of its first line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_string.h"
#include "launcher/profile.h"

class HeldFolder;  // shell/held_files.h: a folder held through its handle

// The folder test and its creation always use this exact text, whatever the
// case of the drive letter in the profile's path-file name.
inline constexpr char kPathFileFolder[] = "c:\\zandolir";

// A failed open, read, write or close, carrying the system's error code.
// No error is ErrorCode 0, so that `if (auto error = ...)` reads naturally.
struct [[nodiscard]] EInOutError {
    uint32_t ErrorCode = 0;

    explicit operator bool() const { return ErrorCode != 0; }

    // The runtime's text for the code: "File not found", ..., "I/O error 32".
    struct MessageBuffer {
        char text[32];
    };
    const char* Message(MessageBuffer& buffer) const;
};

// Cuts line 1 out of a byte stream fed in pieces. LF or CR LF ends the line,
// a CR not followed by LF is dropped, byte 26 ends the line and the text, the
// end of the data ends the line. Every other byte is kept as it is.
class Line1Reader {
public:
    // Adds the bytes of the next piece to `line`; true once the line has ended
    // (the rest of the piece and all later pieces are then ignored).
    // False with `outOfMemory` set when the line could not grow.
    bool Feed(const char* bytes, size_t count, ByteString& line);
    // The end of the data: ends the line.
    void Finish() {
        ended_ = true;
        pendingCr_ = false;
    }

    bool Ended() const { return ended_; }
    bool OutOfMemory() const { return outOfMemory_; }

private:
    bool pendingCr_ = false;  // a CR whose fate depends on the next byte
    bool ended_ = false;
    bool outOfMemory_ = false;
};

// Line 1 of a whole byte buffer; false only when memory ran out.
bool CutLine1(const char* bytes, size_t count, ByteString& line);

// Windows' limit for a full name, its terminating NUL included.
inline constexpr size_t kMaxPath = 260;

bool FolderExists(const char* name);
// Creates the folder of the path files when it is missing; the outcome is
// deliberately not checked: a missing folder shows up as the write's error.
void EnsurePathFileFolder();
// True when `name` denotes an existing file that is not a folder, tested the
// way the deliverable's generation does it. Otherwise `failure`, when given,
// gets the system's code from the test: 206 for a name too long to test, 0
// when the system found the name (a folder, or a time a DOS date cannot hold)
// or the name is empty.
bool FileExists(const char* name, Generation generation, uint32_t* failure = nullptr);
// True when a file test of `name` may have to wait on a server: a UNC name
// (\\server\share\..., which Wine reports as a fixed drive all the same), or a
// name on a drive that is not a fixed drive of this machine (mapped network
// drive, removable media), the current folder's drive for a name without one.
bool MayWaitOnServer(const char* name);

// What a write does with a read-only path file: the launcher refuses it (5);
// the administrators' own tool replaces it, and the new file is read-only.
enum class ReadOnlyFile { Refuse, Replace };

// What the administrators' tool adds to a write: the folder it holds, and
// the attributes the file it writes back gets.
struct HeldWrite {
    // The file's folder, which the caller opened, checked and holds; null:
    // the write holds the folder of `fileName` itself.
    const HeldFolder* Folder = nullptr;
    // The new file's attributes; null: hidden, system and read-only as the
    // file it replaces.
    const uint32_t* Attributes = nullptr;
    // The new file's owner and list (a SECURITY_DESCRIPTOR); null: the folder's.
    void* Descriptor = nullptr;
};

// Writes `path` and CR LF as the whole file, through a temporary file beside
// it that is on the disk before it takes the file's place; temporary files
// that earlier runs left behind go first. The temporary file is always a new
// one: a name that someone made first is left alone for another; it stays
// open from its making to its rename, which takes the name over from the
// file that has it (shell::File::PutInPlace). On failure the file is as it
// was before (missing stays missing) and no other file is left behind.
EInOutError WritePathFile(const char* fileName, const char* path, size_t pathLength,
                          ReadOnlyFile readOnly = ReadOnlyFile::Refuse, HeldWrite held = {});
// The same write of any bytes, as they are.
EInOutError WriteWholeFile(const char* fileName, const char* bytes, size_t count, ReadOnlyFile readOnly,
                           HeldWrite held = {});
// Reads line 1 of the file into `line`.
EInOutError ReadPathFile(const char* fileName, ByteString& line);
