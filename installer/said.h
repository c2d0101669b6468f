// What GravaCaminho says of what it did. Every mode's act ends in an
// Outcome: a Result (the step, its ending, the system's code and the names
// involved), and for the report (/verificar) what it found. Say turns it
// into the lines printed, the exit code and the Application log's event: one
// table of rows for the Results, a formatter for the report's lines. Every
// word a user reads of GravaCaminho is in said.cpp, and so are the names the
// lock gives the folders beside c:\zandolir, which its lines print. Free of
// Win32, so that the native tests check it (tests/unit/said_test.cpp,
// tests/unit/report_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/fixed_text.h"
#include "installer/ending.h"
#include "installer/path_argument.h"
#include "installer/report.h"
#include "profiles/profiles.h"

// The names the lock and its undo give what they make or move beside the
// folder (installer/folder_moves.h): the folder's name, one of these, the
// time or a random part.
inline constexpr wchar_t kAsidePart[] = L"-antes-da-protecao-";  // the old folder, with the time
inline constexpr wchar_t kNewPart[] = L"-nova-";                 // the lock's new folder
inline constexpr wchar_t kUndonePart[] = L"-desfeita-";          // the folder an undo takes off
inline constexpr wchar_t kTakenPart[] = L"-de-usuario-";         // what a user put at the name

// GravaCaminho's exit codes, which scripts and the MSI read.
enum class ExitCode : uint8_t {
    Done = 0,
    Refused = 1,             // wrong arguments, or the path given refused
    OutsideCodePage = 2,     // the path given has a character code page 1252 lacks
    PathFile = 3,            // the path file, c:\zandolir, or the copies kept
    Lock = 4,                // the lock or its undo
    Link = 5,                // a link, or a file of several names
    NeedsAdministrator = 6,  // the report: a line needs an administrator
    UsersMayWrite = 7,       // a key of HKLM that users may write
};

inline constexpr size_t kResultNameCapacity = 260;
// The most of a carried-over path file's line 1 that the lock's line shows.
inline constexpr size_t kCarriedLineCapacity = 260;

struct Result {
    Step At = Step::Arguments;
    Ending End = Ending::Done;
    uint32_t Code = 0;                            // the system's, for Failed
    PathVerdict Verdict = PathVerdict::Accepted;  // for a refused path
    // The path file (its full name) or c:\zandolir; a key under HKLM.
    char16_t Name[kResultNameCapacity] = {};
    // The lock's steps: what they ended at.
    LockStep Part = LockStep::Folder;
    char16_t Entry[kResultNameCapacity] = {};  // a path file's bare name, or a file made
    // Where the old folder is once the lock moved it aside, and whether a
    // failure left it there; a folder the lock made and could not remove.
    char16_t Aside[kResultNameCapacity] = {};
    bool LeftAside = false;
    char16_t LeftBehind[kResultNameCapacity] = {};
    // Where what a user put at c:\zandolir's name during the lock's moves went.
    char16_t Taken[kResultNameCapacity] = {};
    // The path files the lock left in the old folder: bit i, kPathFileModules[i].
    uint16_t LeftOut = 0;
    // Those it carried over, each with its line 1 (code page 1252 bytes):
    // paths that users chose, now locked.
    uint16_t Carried = 0;
    char CarriedLine[kModuleCount][kCarriedLineCapacity + 1] = {};
};

// What the Application log gets of a run that the MSI started.
// Warned: done, with something the administrator must still see to.
enum class Event : uint8_t { None, Refused, Failed, Warned };

// The longest line, cut there.
inline constexpr size_t kSaidCapacity = 2048;
class SaidText : public FixedText<SaidText, kSaidCapacity, char16_t> {};

// What an act ends in, whatever the mode.
struct Outcome {
    Result Ended;
    // /verificar: what the report found, said a line each, and whether the
    // lock was asked for (/protegida); Ended is then not said.
    bool IsReport = false;
    bool LockRequired = false;
    Report Found;
};

// The most lines a run says: the report's, one a module and the folder's.
inline constexpr size_t kMaxSaidLines = kModuleCount + 1;

struct Said {
    // Without their line ends; an empty one is not printed.
    SaidText Lines[kMaxSaidLines];
    size_t LineCount = 0;
    // The report's lines go to the standard output that a script reads;
    // every other line to the standard error.
    bool ToOutput = false;
    ExitCode Exit = ExitCode::Done;
    Event Logged = Event::None;
    // What the event says GravaCaminho did, in UTF-8: "recusou o caminho
    // dado.", by what the run ended at.
    const char* Stopped = "";
};

// The system's text for a code, without its line end, into `room`; empty
// for 0. The platform gives it (shell/say.h); the native tests their own.
struct SystemTextRoom {
    char16_t Text[512];
};
using SystemTextOf = const char16_t* (*)(uint32_t code, SystemTextRoom& room);

// What `outcome` says.
Said Say(const Outcome& outcome, SystemTextOf systemText);
// What `result` says, one line; `systemText` is the system's text for
// result.Code (empty when it has none).
Said Say(const Result& result, const char16_t* systemText);

// The report's lines: a module's; `systemText` is the system's text for its
// ErrorCode (null or empty when there is none). And the last, on
// c:\zandolir itself.
void FormatModuleLine(const ModuleReport& report, const char16_t* systemText, SaidText& line);
void FormatFolderLine(const FolderReport& folder, bool lockRequired, const char16_t* systemText,
                      SaidText& line);
// The report's exit code: Done when no line needs an administrator, else
// NeedsAdministrator.
ExitCode ReportExitCode(const ModuleReport* reports, size_t count, const FolderReport& folder,
                        bool lockRequired);

// Why a path was refused, in Portuguese, to follow "o caminho ...":
// "está em branco". Empty for Accepted. The MSI's check says it too.
const char* PathRefusal(PathVerdict verdict);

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
