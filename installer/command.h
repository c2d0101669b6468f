// What GravaCaminho is asked to do, read once from the tail of its command
// line (docs/installer.md lists the commands). Free of Win32, so that the
// native tests link it. A new command is a Verb, its case in ParseCommand,
// its act in installer/acts.h and its rows in installer/said.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "installer/path_argument.h"
#include "profiles/profiles.h"

enum class Verb {
    Usage,         // wrong arguments: the usage is said
    Write,         // <módulo> <caminho>
    WriteKeeping,  // /msi <módulo> <caminho>: the write, keeping first what it replaces
    Undo,          // /desfazer <módulo>
    Conclude,      // /concluir
    Lock,          // /proteger
    LockKeeping,   // /msi /proteger [<marca>]
    UndoLock,      // /desfazer /proteger [<marca>]
    Report,        // /verificar [<módulo>...|/todos] [/protegida]: the report, which changes nothing
};

// An install's mark, which VerificaCaminhos.dll makes for each install that
// locks: 1 to kMaxMark of 0-9, A-F, a-f and '-'.
inline constexpr size_t kMaxMark = 48;
// The most of a word given for a module that the usage says back.
inline constexpr size_t kMaxUnknownWord = 40;

struct Command {
    Verb Action = Verb::Usage;
    // The module's profile, for the writes and the undo.
    const PathFileModule* Module = nullptr;
    // Report: the modules whose path file must be set (bit i,
    // kPathFileModules[i]), which are the ones reported; none: all twelve
    // are reported, and none is required.
    uint16_t Required = 0;
    // The writes' path as read, refused or not: /msi keeps its refusal for
    // after it has dropped what an earlier install kept.
    PathArgument Path;
    // The lock's keep and its undo: the install's mark, empty for none.
    char16_t Mark[kMaxMark + 1] = {};
    // Usage: a word was given for the module, and no module has it; the
    // word, cut at kMaxUnknownWord characters, to say it back.
    bool UnknownModule = false;
    char16_t UnknownWord[kMaxUnknownWord + 1] = {};
    // Report: /protegida, the lock too is required for exit code 0.
    bool LockRequired = false;
    // Report: /utf8, its lines written in UTF-8 when they go to a file or a
    // pipe, for the editors and spreadsheets that read a file so.
    bool Utf8 = false;
    // The first word is one the MSI runs and whose failure stops the install
    // (/msi, /desfazer), right or wrong.
    bool Installing = false;
    // Its failures go to the Application log too: those runs, the MSI's
    // commit (/concluir), and the lock an administrator runs by hand
    // (/proteger).
    bool Logs = false;
};

Command ParseCommand(const char16_t* tail, size_t length);

// The tail of GravaCaminho's command line cut into its first word and the
// rest, with the blanks between them dropped.
struct CommandTail {
    const char16_t* Word;
    size_t WordLength;
    const char16_t* Rest;
    size_t RestLength;
};
CommandTail SplitCommandTail(const char16_t* text, size_t length);

// Whether `mark` is one an install makes.
bool IsMark(const char16_t* mark);
