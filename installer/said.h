// What GravaCaminho says of what it did: each act ends in a Result (the step,
// its ending, the system's code and the names involved), and one table turns
// it into the line printed, the exit code and the Application log's event.
// Every word a user reads of GravaCaminho is in said.cpp. Free of Win32, so
// that the native tests check the table (tests/unit/said_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "installer/fixed_text.h"
#include "installer/path_argument.h"

// The step a run ended at.
enum class Step : uint8_t {
    Arguments,   // the command line: the usage
    Module,      // a module word that no module has
    PathGiven,   // the path given for the module
    HoldFolder,  // c:\zandolir, opened and held
    Examine,     // the path file, looked at before anything changes
    Keep,        // a copy of the path file, for /desfazer
    Write,       // the path file written
    ReadKept,    // the copy kept, read back
    Undo,        // the path file put back as it was kept
    Conclude,    // the copies kept, dropped
    Lock,        // the lock, and for the MSI the keep of what its rollback undoes
    UndoLock,    // the lock's rollback
};

// How the step ended.
enum class Ending : uint8_t {
    Done,
    NothingKept,      // nothing to put back
    Failed,           // the system's code says why
    Link,             // the entry is a junction, a symbolic link or a mount point
    HardLinked,       // the entry is a file with more than one name
    FolderAtName,     // a folder has the path file's name
    TooLarge,         // the file at the path file's name is far over any path file
    NamesTaken,       // every temporary name of the path file is taken
    HeldOpen,         // another program holds the path file open, and stays
    Swapped,          // the lock made the folder anew; the old one is aside
    MoveRefused,      // Windows did not let the lock move the old folder aside
    PutBack,          // the lock's undo put the old folder back at its name
    NotTheMade,       // the lock's undo: the name holds another folder than the one it made
    NotTheOld,        // the lock's undo: the aside name holds another than the old folder
    Refused,          // the arguments or the path given
    OutsideCodePage,  // the path given has a character that code page 1252 lacks
    UsersMayWrite,    // a key of HKLM where the run keeps what it trusts, named in Name
};

// What of the lock a step ended at: the folder, one of its own steps, or a
// path file of the old folder, named in Result::Entry.
enum class LockPart : uint8_t { Folder, PathFile, AccessList, Above, Make, MoveAside, MoveIn, KeptCopies };

inline constexpr size_t kResultNameCapacity = 260;

struct Result {
    Step At = Step::Arguments;
    Ending End = Ending::Done;
    uint32_t Code = 0;                            // the system's, for Failed
    PathVerdict Verdict = PathVerdict::Accepted;  // for a refused path
    // The path file (its full name) or c:\zandolir; a key under HKLM.
    char16_t Name[kResultNameCapacity] = {};
    // The lock's steps: what they ended at.
    LockPart Part = LockPart::Folder;
    char16_t Entry[kResultNameCapacity] = {};  // a path file's bare name, or a file made
    // Where the old folder is once the lock moved it aside, and whether a
    // failure left it there; a folder the lock made and could not remove.
    char16_t Aside[kResultNameCapacity] = {};
    bool LeftAside = false;
    char16_t LeftBehind[kResultNameCapacity] = {};
    // Where what a user put at c:\zandolir's name during the lock's moves went.
    char16_t Taken[kResultNameCapacity] = {};
};

// What the Application log gets of a run that the MSI started.
enum class Event : uint8_t { None, Refused, Failed };

// The longest line, cut there.
inline constexpr size_t kSaidCapacity = 2048;
class SaidText : public FixedText<SaidText, kSaidCapacity, char16_t> {};

struct Said {
    SaidText Line;  // without its line end; empty: nothing is printed
    int ExitCode = 0;
    Event Logged = Event::None;
    // What the event says GravaCaminho did, in UTF-8: "recusou o caminho
    // dado.", by what the run ended at.
    const char* Stopped = "";
};

// What `result` says; `systemText` is the system's text for result.Code
// (empty when it has none).
Said Say(const Result& result, const char16_t* systemText);

// The event's four inserts: the sentence that says what stopped (in the
// event itself, so that it reads whole where a failed first install took
// the registered source away again), the command line as given after the
// program's name, the line said, and the exit code. `installing`: the run is
// one of the MSI's (/msi, /desfazer, /concluir), whose failure stops the
// install; else an administrator's own.
struct EventInserts {
    SaidText Sentence, Command, Message, ExitCode;
};
void MakeEventInserts(const char16_t* arguments, const Said& said, bool installing, EventInserts& inserts);
