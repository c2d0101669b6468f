// Every platform operation the launch decision needs, behind small functions
// free of Win32 types. It is the shell's face, kept with the shell so that the
// layers depend one way: the decision on the shell, the shell on nothing of
// the decision. The Win32 build links shell/*.cpp; the native unit tests link
// a scripted stand-in with the same declarations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_string.h"

class HeldFolder;  // shell/held_files.h: a folder held through its handle

namespace shell {

// ---- Files -----------------------------------------------------------------

inline constexpr uint32_t kAttributeDirectory = 0x10;

// The first entry a search for a name finds.
struct FoundEntry {
    uint32_t Attributes = 0;
    // The last-write time in local time; LocalYear is 0 when the time could
    // not be converted at all.
    int LocalYear = 0;
};

// False when the name cannot be looked up (missing, bad name, no access,
// server off); `failure`, when given, then gets the system's code for it.
bool GetAttributes(const char* name, uint32_t& attributes, uint32_t* failure = nullptr);
bool FindFirst(const char* name, FoundEntry& entry, uint32_t* failure = nullptr);
bool CreateFolder(const char* name);
// A name in the folder of `name` for a temporary file of this process:
// `<name>.<process id>.tmp` for attempt 0, then other digits for each later
// attempt, for when a name is taken already.
bool TemporaryNameBeside(const char* name, unsigned attempt, ByteString& temporary);
// Removes the temporary files of `name` that runs which died left beside it
// (`<name>.<process id>.tmp`, last written over a minute ago); other files,
// those of other names included, stay. Each is looked at and deleted through
// a handle of its own, opened in `heldFolder` or, when that is null, in the
// folder of `name` opened for the purpose: a link goes, never what it points
// to.
void RemoveStaleTemporaries(const char* name, const HeldFolder* heldFolder = nullptr);
// Whether the drive whose root is `root` ("X:\\") is a fixed drive of this
// machine, where a file test answers at once; a null root stands for the
// drive of the current folder. Network, removable and unknown drives are not.
bool IsLocalFixedDrive(const char* root);

// An open file; closed when it goes out of scope. Every operation returns 0 or
// the system's error code.
class File {
public:
    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Write access, always a new file: a name that is taken (a file, a
    // folder, a link) is never opened, but refused with 80
    // (ERROR_FILE_EXISTS), so that whoever can write the folder cannot make
    // the write land in another file. The file is made by its bare name in
    // `heldFolder` or, when that is null, in the folder of `name`, which it
    // then holds; it is shared with nobody and opened for deletion, so that
    // from now to PutInPlace or Discard no one can delete, move or open it.
    // `descriptor` (a SECURITY_DESCRIPTOR), when given, is its owner and
    // list; else it gets the folder's.
    uint32_t CreateNew(const char* name, const HeldFolder* heldFolder = nullptr, void* descriptor = nullptr);
    // Read access, shared for reading, must exist.
    uint32_t OpenForRead(const char* name);
    // Writes all bytes; a short write is reported as a full disk.
    uint32_t Write(const char* bytes, size_t count);
    // Sends what was written to the disk, and returns once it is there.
    uint32_t Flush();
    // `got` is 0 at the end of the file.
    uint32_t Read(char* buffer, size_t capacity, size_t& got);
    uint32_t Close();
    // Puts this new file, its bytes on the disk, in the place of `name` in
    // its folder, as shell/held_files.h's PutInPlace says; `name` is then as
    // it was on failure, and this file still open.
    uint32_t PutInPlace(const char* name, bool replaceReadOnly, const uint32_t* attributes = nullptr);
    // Deletes this new file through its handle, and closes it.
    uint32_t Discard();

private:
    // What each shell keeps of the open file, in room of its own (no heap):
    // the Win32 shell's owners of the file and of a folder it held itself.
    struct Open;
    Open& State();
    alignas(void*) unsigned char state_[3 * sizeof(void*)];
};

// ---- User interface and process --------------------------------------------

// A warning box: empty caption, warning icon, OK button, owned by the
// application window.
void WarningBox(const char* text);
// The reopen notice: a modal dialog captioned with the application title.
void Notice(const char* text);
// The file confirmed in the open-file dialog, in the ANSI code page. The
// dialog works in Unicode, so a name that the code page cannot hold is seen
// as such instead of coming back with "?" in it.
struct ChosenFile {
    ByteString Name;  // the full name, when it fits the code page
    bool NameFits = false;
    ByteString ShortName;  // the short (8.3) full name, when the file has one that fits
    bool ShortNameFits = false;
};

enum class DialogEnd {
    Confirmed,  // the file is described in `chosen`
    Cancelled,
    Failed,  // the dialog could not run; `failure` holds the system's code
};
// The open-file dialog. `filter` uses "|" between description and pattern.
DialogEnd OpenFileDialog(const char* filter, ChosenFile& chosen, uint32_t& failure);
// Starts the program that `path` names, without waiting for it; when it
// cannot, `failure` (when given) gets the system's code for it.
bool StartProgram(const char* path, uint32_t* failure = nullptr);
// Asks the message loop to end at its next turn with this exit code.
void EndRequest(int exitCode);
// Reports an error that stopped the decision, captioned with the application
// title; the caller then ends the run.
void ErrorReport(const char* message);
// How a test run beside the sign of life ended.
enum class TestEnd {
    True,    // the test answered true
    False,   // it answered false, or its answer could not be waited for
    Closed,  // the user closed the launcher, or the session ended, before the answer
};
// Runs `test` on a thread of its own while the task-bar button is made and
// shown, and returns its answer, with the system's code it gave in `failure`
// when it answered false: a test that may keep the launcher waiting
// on a server neither holds the button back nor waits for it. The launcher
// keeps taking messages meanwhile, and a close ends the wait at once; the
// test's thread is then left to end with the process, so it reads a copy of
// the `size` bytes at `context`, which must hold no pointer to the caller's
// memory.
TestEnd ShowSignOfLifeDuring(bool (*test)(const void* context, uint32_t& failure), const void* context,
                             size_t size, uint32_t& failure);

// ---- One wait on a server per launcher and session -------------------------

// The one wait of a launcher on its server in this log-on session (another
// session of the same machine, on a terminal server, has its own): `key` names
// the launcher. Claimed when made, held while it lives, so that a second start
// of the same launcher finds it held and need not wait on the same server
// again. A launcher that ends during the wait gives it up with its process.
class ServerWait {
public:
    explicit ServerWait(const char* key);
    ~ServerWait();
    ServerWait(const ServerWait&) = delete;
    ServerWait& operator=(const ServerWait&) = delete;

    // Another start of the launcher holds the wait. False when this run holds
    // it, and when the system could not tell: the run then waits as every run
    // did before.
    bool HeldByAnother() const { return heldByAnother_; }

private:
    void* mutex_ = nullptr;  // the claim's HANDLE while this run holds it
    bool heldByAnother_ = false;
};
// Whether another start of the launcher `key` holds its wait, only looked at:
// a start that merely looks never holds the wait even for a moment, so that
// a start meanwhile does not take it for a waiting one and give way to it.
bool AnotherStartWaits(const char* key);
// Brings the window of the start of `key` that holds its wait to the front,
// restored if it was minimised; where the system refuses this program the
// front, flashes that window's task-bar button instead. Nothing happens when
// that start shows no window (yet).
void BringForwardTheWaitOf(const char* key);
// Asks the message loop to end at its next turn with this exit code, and
// shows none of this run's windows meanwhile.
void EndUnseen(int exitCode);

// ---- The Application log ---------------------------------------------------

// The log's own values for an event's type.
enum class EventType : uint16_t { Error = 1, Warning = 2, Information = 4 };
// Adds an event of the source "Inicializadores Zandolir" to the Windows
// Application log: `id` names its message in the source's message table,
// `inserts` are its strings (%1, %2, ...) in the ANSI code page. Only a run
// that logs loads what the log needs. A log that cannot be written is passed
// over: what the user sees and the exit code stay as they are.
void LogEvent(EventType type, uint32_t id, const char* const* inserts, size_t count);

}  // namespace shell
