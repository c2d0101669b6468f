// GravaCaminho /verificar: the twelve path files as a deployment tool sees
// them, one line a module and a last one on c:\zandolir, and one exit code to
// act on. The act (installer/report_act.cpp) looks at the files and runs
// the module tests into a Report; this part, free of Win32 so that the
// native tests run it, judges what it found. installer/said.cpp words the
// lines and gives the exit code, beside every other mode's; the fields and
// their words: docs/installer.md.
#pragma once

#include <cstddef>
#include <cstdint>

#include "installer/path_argument.h"
#include "profiles/profiles.h"

// The one bound on the whole report: the path files' reads and the module
// tests together. What has not answered by then is reported as not
// answering, and the report is said all the same.
inline constexpr uint32_t kReportBoundMs = 10000;
// The system's code a look or a test that did not answer within the bound is
// given (ERROR_TIMEOUT).
inline constexpr uint32_t kNoAnswerCode = 1460;
// The code for a module not tested because nobody is logged on at the
// console to test it as (ERROR_NO_TOKEN, as WTSQueryUserToken gives it).
inline constexpr uint32_t kNoConsoleUserCode = 1008;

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
    NoAnswer,  // not answered within kReportBoundMs
    Untested,  // a path to test, but no account to test it as, or no thread: ErrorCode says why
};

struct ModuleReport {
    const PathFileModule* Of = nullptr;
    bool Required = false;  // the station must have its path file set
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
    Locked,   // owned by the administrators, with the lock's protected list, and its path files the lock's
    Open,     // anything else: users may be able to change it, or a path file in it (NotGiven)
    Link,     // a junction, a symbolic link or a mount point
    Unknown,  // it could not be looked at: ErrorCode says why
};

inline constexpr size_t kLongestOwner = 256;

struct FolderReport {
    FolderState State = FolderState::Unknown;
    uint32_t ErrorCode = 0;
    char16_t Owner[kLongestOwner + 1] = {};  // Locked, Open: DOMAIN\name, or the SID
    // Open in a folder of the lock's own owner and list: bit i, the path file
    // of kPathFileModules[i] is not what the lock gives its files.
    uint16_t NotGiven = 0;
};

// Who runs the report. The launchers run as the person logged on, so a module
// is tested with that person's drive letters and network logon, as the
// launcher will test it, and never with the computer's.
enum class Caller {
    Person,   // a person's account, elevated or not: tests as itself
    Service,  // the system account or another service account
};

// Who runs as the account of `sid` (a SID's bytes): a person for the
// accounts of a domain or of the computer (S-1-5-21-...) and of Azure AD
// (S-1-12-1-...); a service for every other, the system account
// (S-1-5-18), the local and network services (S-1-5-19, -20) and the
// services' own accounts (S-1-5-80-...) among them.
Caller CallerOf(const void* sid);

struct TestAccount {
    Caller Is = Caller::Person;
    // Service: 0 when the console user's token was had, else the system's
    // code for why not (kNoConsoleUserCode: nobody logged on).
    uint32_t ConsoleCode = 0;
};

enum class Tester {
    Nobody,       // nothing to test, or nobody to test it as: the report says which
    Caller,       // the module is tested as the caller
    ConsoleUser,  // the module is tested impersonating the console's user
};

// Who tests the module of `report`, whose path file was looked at. Nobody for
// a path that cannot be tested as a user: `report` then says so (Untested).
Tester PlanModuleTest(const TestAccount& account, ModuleReport& report);

// Whether the line needs an administrator: anything but a path file that is
// absent (and not required) or names a module that is there. The lock
// counts only when `lockRequired`; a link always does.
bool NeedsAdministrator(const ModuleReport& report);
bool NeedsAdministrator(const FolderReport& folder, bool lockRequired);

// What the act found: a report for each module asked for, in the table's
// order, and the folder's. installer/said.h words it.
struct Report {
    ModuleReport Modules[kModuleCount];
    size_t Count = 0;
    FolderReport Folder;
};

// The act (installer/report_act.cpp): every module, or those of `required`
// (bit i, kPathFileModules[i]; each then Required), looked at into
// `report`, within kReportBoundMs; each module tested as `account` says,
// impersonating `consoleUser` for a service. Changes nothing, needs no privilege.
void MakeReport(uint16_t required, const TestAccount& account, void* consoleUser, Report& report);
