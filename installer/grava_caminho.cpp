// GravaCaminho.exe: writes a launcher's path file the way the launcher does,
// locks c:\zandolir, the folder of the path files, and reports on them; the
// MSI runs it as the local system, an administrator may too. Its commands,
// exit codes and what each refuses: docs/installer.md. A run is parse, act,
// say: the command line read once (installer/command.h), the mode's act
// (installer/acts.h), and what installer/said.h makes of its outcome.
#include <windows.h>

#include <cstddef>

#include "installer/acts.h"
#include "installer/command.h"
#include "installer/said.h"
#include "mensagens.h"
#include "shell/event_log.h"
#include "shell/held_files.h"
#include "shell/say.h"
#include "shell/start_up.h"

namespace {

// Run by the MSI, a refusal or a failure ends the installation: it goes to
// the Application log too, where IT finds it without the installation's log;
// and so does what a run that went through leaves to be seen to (a warning).
void Log(const wchar_t* arguments, const Said& said, bool installing) {
    EventInserts inserts;
    MakeEventInserts(reinterpret_cast<const char16_t*>(arguments), said, installing, inserts);
    const wchar_t* list[] = {reinterpret_cast<const wchar_t*>(inserts.Sentence.Get()),
                             reinterpret_cast<const wchar_t*>(inserts.Command.Get()),
                             reinterpret_cast<const wchar_t*>(inserts.Message.Get()),
                             reinterpret_cast<const wchar_t*>(inserts.ExitCode.Get())};
    // The events' ids follow the order of Event's values.
    static_assert(EVENTO_GRAVACAMINHO_FALHOU == EVENTO_GRAVACAMINHO_RECUSOU + 1 &&
                  EVENTO_GRAVACAMINHO_AVISOU == EVENTO_GRAVACAMINHO_RECUSOU + 2 &&
                  static_cast<int>(Event::Failed) == static_cast<int>(Event::Refused) + 1 &&
                  static_cast<int>(Event::Warned) == static_cast<int>(Event::Refused) + 2);
    shell::LogEventWide(
        said.Logged == Event::Warned ? shell::EventType::Warning : shell::EventType::Error,
        EVENTO_GRAVACAMINHO_RECUSOU + static_cast<int>(said.Logged) - static_cast<int>(Event::Refused), list,
        4);
}

// The arguments after the program's own name, as typed.
const wchar_t* SkipProgramName(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    return line;
}

// Parse, act, say.
int Run(const wchar_t* arguments) {
    const Command command =
        ParseCommand(reinterpret_cast<const char16_t*>(arguments), static_cast<size_t>(lstrlenW(arguments)));
    HeldFolder folder;
    const Outcome outcome = Act(command, folder);
    const Said said = Say(outcome, [](uint32_t code, SystemTextRoom& room) {
        return reinterpret_cast<const char16_t*>(
            shell::SystemText(code, reinterpret_cast<wchar_t(&)[512]>(room.Text)));
    });
    for (size_t i = 0; i < said.LineCount; ++i)
        if (!said.Lines[i].Empty())
            // Console, or UTF-8 with /utf8: its mark on the first line (Utf8Marked, Utf8 << 1).
            shell::PrintLine(said.ToOutput, reinterpret_cast<const wchar_t*>(said.Lines[i].Get()),
                             static_cast<shell::Encoding>(command.Utf8 << (i == 0)));
    if (command.Logs && said.Logged != Event::None) Log(arguments, said, command.Installing);
    return static_cast<int>(said.Exit);
}

}  // namespace
// The entry named to the linker (-e).
SHIPPED_ENTRY(GravaCaminhoEntry) {
    shell::StartUp();
    const wchar_t* arguments = SkipProgramName(GetCommandLineW());
    const int exitCode = Run(arguments);
    ExitProcess(static_cast<UINT>(exitCode));
}
