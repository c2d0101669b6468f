// What the fault, small-disk and load runs share: a run of a launcher with a
// user who answers every box and the dialog, what the user met, and the state
// of files before and after.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "launcher/profile.h"
#include "tests/e2e/harness.h"

namespace e2e::faults {

// One window the user met, in order.
struct Met {
    std::string Kind;  // "box" (a message box), "notice", "dialog" (the open-file dialog)
    std::string Caption;
    std::string Text;
    std::string Icon;  // IconName(): "warning", "error", "information", "none"; "" for the dialog

    bool operator==(const Met&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Met& met);

Met FirstRunBox(const Profile& profile);
Met NotStartedBox();
Met ErrorBox(const Profile& profile, const std::string& text);
Met NoticeMet(const Profile& profile);
Met DialogMet();

// What the user does in the open-file dialog: type a name (in the ANSI code
// page, or in Unicode) and press Open, or cancel it.
struct UserAnswer {
    std::optional<std::string> Name;
    std::optional<std::wstring> WideName;

    static UserAnswer Typed(const std::string& name) { return {name, std::nullopt}; }
    static UserAnswer TypedWide(const std::wstring& name) { return {std::nullopt, name}; }
};

struct Outcome {
    std::vector<Met> Met;
    std::optional<DWORD> ExitCode;  // nullopt: it did not end
    // What it added to the Application log; nullopt: the test has no report.
    std::optional<std::vector<LoggedEvent>> Logged;
};

// Runs the launcher to its end as a user: reads each box and presses OK,
// answers the dialog. With `windowsRefused`, the system refuses the
// launcher's own windows (WindowsRefused).
Outcome RunAsUser(const std::string& deliverable, const UserAnswer& answer, bool windowsRefused = false);

// A file or folder as it is on disk.
struct Snapshot {
    bool Exists = false;
    DWORD Attributes = 0;
    uint64_t Size = 0;
    uint64_t LastWrite = 0;
    uint64_t Hash = 0;  // of the bytes (files only)

    bool operator==(const Snapshot&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Snapshot& snapshot);
Snapshot Take(const std::string& path);

// Writes `piece` over and over until the file is `size` bytes long.
bool WriteRepeated(const std::string& path, const std::string& piece, uint64_t size);

// The last part of a full name.
std::string NameOf(const std::string& path);

bool SameFile(const std::wstring& a, const std::wstring& b);
std::string ShortName(const std::wstring& path);

// The programs (*.exe) right inside these folders.
std::vector<std::wstring> ProbesUnder(const std::vector<std::wstring>& folders);
// The command line of each start a module probe logged.
std::vector<std::string> ProbeCommandLines(const std::wstring& probe);

}  // namespace e2e::faults
