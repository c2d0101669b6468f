// The launch decision: start the module that the path file names, ask for its
// path on a first run, or warn that it cannot be started. Its names (TFrmChama,
// FormShow, CaminhoServer, ArquivoCaminho) are those of the Delphi program it
// replaces, so that a reader of either finds each part in the other.
#pragma once

#include <cstdint>

#include "base/byte_string.h"
#include "launcher/path_file.h"
#include "launcher/profile.h"
#include "launcher/texts.h"
#include "shell/shell.h"

// The full name of the path file, set from the profile by CaminhoServer.
extern ByteString ArquivoCaminho;
// The module path, set only by reading the path file.
extern ByteString CaminhoExe;

// How the run ends; the exit code tells an installer or script what happened.
enum ExitCode : int {
    kExitStarted = 0,     // the module was started, or a first run saved its path
    kExitNotStarted = 1,  // the not-started warning was shown, or another start was waiting already
    kExitError = 2,       // an error was reported: the path file or the dialog failed
};

class TOpenDialog {
public:
    ByteString Filter;
    ByteString FileName;  // empty until the user confirms a file

    // True when the user confirmed a file. FileName is then its full name,
    // or its short name where only that fits the ANSI code page; when neither
    // fits, FileName stays empty and NameNotHeld is set. False when the user
    // cancelled, or, with Failed set, when the dialog could not run.
    bool Execute();
    bool NameNotHeld = false;
    bool Failed = false;
    uint32_t FailureCode = 0;  // the system's code for the failure
};

class TFrmChama {
public:
    explicit TFrmChama(const Profile& profile) : profile_(profile) {}

    void FormCreate(void* sender);
    void FormShow(void* sender);
    // The windows could not be made when a box needed them: says so, with
    // the system's code for it.
    void WindowsFailed(uint32_t code);
    void FormStartMinimised(void* sender);

    // What CaminhoServer found or did.
    enum class Outcome {
        PathRead,       // CaminhoExe holds line 1 of the path file
        PathSaved,      // a first run stored the chosen path
        NothingChosen,  // a first run whose dialog gave no path
        NameNotHeld,    // a first run whose chosen name the code page cannot hold
        DialogFailed,   // a first run whose dialog could not run
        ReadFailed,     // the path file could not be read
        WriteFailed,    // the chosen path could not be stored
    };
    Outcome CaminhoServer();
    EInOutError GravaCaminhoPathBanco(const ByteString& path);

    TOpenDialog OpenDialog1;

private:
    class Event;

    // How the module's file test ended: the shell's ends, and one more.
    enum class ModuleTestEnd {
        True,
        False,
        Closed,
        AnotherStartWaits,  // another start of this launcher waits on its server already
    };
    ModuleTestEnd TestModule() const;
    void GiveWayToTheWaitingStart();
    // Logs `event`, with the warning as its last insert, then shows the warning.
    void WarnNotStarted(Event& event, shell::EventType type, uint32_t id);

    const Profile& profile_;
    EInOutError error_;
    // The system's code from the module's file test, taken on the thread that
    // ran it.
    mutable uint32_t moduleTestFailure_ = 0;
};
