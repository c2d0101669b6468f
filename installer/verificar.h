// GravaCaminho /verificar: the twelve path files as a deployment tool sees
// them, one line a module and a last one on c:\zandolir, and one exit code to
// act on. The act (installer/verificar_act.cpp) looks at the files and runs
// the module tests into a VerifyReport; this part, free of Win32 so that the
// native tests run it, decides its exit code and words its lines, which
// GravaCaminho's Run prints. The fields and their words (verificar_words.h):
// docs/installer.md.
#pragma once

#include <cstddef>
#include <cstdint>

#include "installer/path_argument.h"
#include "installer/said.h"
#include "profiles/profiles.h"

// The exit code when something needs an administrator, beside
// GravaCaminho's 0 to 5.
inline constexpr int kExitNeedsAdministrator = 6;

// The one bound on the module tests, all of them together: a server that
// has not answered by then is reported as not answering.
inline constexpr uint32_t kModuleTestBoundMs = 10000;
// The system's code a test that did not answer within the bound is given
// (ERROR_TIMEOUT).
inline constexpr uint32_t kNoAnswerCode = 1460;

// The longest line 1 that is judged and shown whole; a longer one is refused
// as too long, which it is for any launcher.
inline constexpr size_t kLongestShownLine = 1024;

enum class PathFileState {
    Absent,
    Set,         // line 1 is a path the launchers accept
    Unreadable,  // ErrorCode says why
    Refused,     // Verdict says why
    Link,        // a junction, a symbolic link or a mount point
    HardLinked,  // a file with more than one name
};

enum class ModuleState {
    NotTested,  // the path file names no path to test
    Present,
    Missing,   // ErrorCode: the file test's code, 0 when it found a folder or a pre-1980 date
    NoAnswer,  // not answered within kModuleTestBoundMs
};

struct ModuleReport {
    const Profile* Of = nullptr;
    PathFileState File = PathFileState::Absent;
    PathVerdict Verdict = PathVerdict::Accepted;
    ModuleState Module = ModuleState::NotTested;
    uint32_t ErrorCode = 0;
    // Line 1 as stored, each byte its code page 1252 character (Set, Refused).
    char16_t Line[kLongestShownLine + 1] = {};
    size_t LineLength = 0;
};

// Line 1 of the module's path file, its bytes as read: Set, or Refused with
// the verdict that GravaCaminho's own rules for a path give it
// (ParsePathArgument). Longer than kLongestShownLine: `length` is the length
// read, and only kLongestShownLine bytes are looked at.
void JudgeLine(const char* bytes, size_t length, ModuleReport& report);

enum class FolderState {
    Absent,
    Locked,   // owned by the administrators, with the lock's protected list
    Open,     // anything else: users may be able to change it
    Link,     // a junction, a symbolic link or a mount point
    Unknown,  // it could not be looked at: ErrorCode says why
};

inline constexpr size_t kLongestOwner = 256;

struct FolderReport {
    FolderState State = FolderState::Unknown;
    uint32_t ErrorCode = 0;
    char16_t Owner[kLongestOwner + 1] = {};  // Locked, Open: DOMAIN\name, or the SID
};

// Whether the line needs an administrator: anything but a path file that is
// absent or names a module that is there. The lock counts only when
// `lockRequired`; a link always does.
bool NeedsAdministrator(const ModuleReport& report);
bool NeedsAdministrator(const FolderReport& folder, bool lockRequired);
// 0 when no line needs an administrator, else kExitNeedsAdministrator.
int VerifyExitCode(const ModuleReport* reports, size_t count, const FolderReport& folder, bool lockRequired);

// The module's line; `systemText` is the system's text for its ErrorCode
// (null or empty when there is none).
void FormatModuleLine(const ModuleReport& report, const char16_t* systemText, SaidText& line);
// The last line, on c:\zandolir itself.
void FormatFolderLine(const FolderReport& folder, bool lockRequired, const char16_t* systemText,
                      SaidText& line);

inline constexpr size_t kModuleCount = sizeof kProfiles / sizeof kProfiles[0];

// What the act found: a report for each module asked for, in the table's
// order, and the folder's. The say side words it (FormatModuleLine, ...).
struct VerifyReport {
    ModuleReport Modules[kModuleCount];
    size_t Count = 0;
    FolderReport Folder;
};

// The act (installer/verificar_act.cpp): every module, or `only`, looked at
// into `report`. Changes nothing, needs no privilege.
void Verify(const Profile* only, VerifyReport& report);
