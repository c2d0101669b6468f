/*
 * Plays the user of a launcher and turns what happened into values that a test compares with ==.
 * RunAsUser starts the process, answers window after window, and gathers a Met for each, then the
 * exit code and the logged events. The expected values are built here from the same fields, so
 * both sides are spelled alike. Take reduces a file to a Snapshot in the same spirit, for a
 * comparison of before and after. The other helpers lay out large files, tell whether two names
 * mean one file, and find the probes and what they logged.
 */
#include "tests/e2e/faults.h"

#include <cctype>
#include <cstdio>

#include "launcher/texts.h"
#include "tests/e2e/fixture.h"

namespace e2e::faults {

namespace {

// The message box's text control (Wine's id, see WINE.md): the notice, a
// form of the launcher's own, has none.
constexpr int kBoxTextId = 0xFFFF;

// The first letter stays as it is and the rest become lower case: LaunchTavrelin gives
// Launchtavrelin.
std::string Title(const Profile& profile) {
    std::string title = profile.Deliverable;
    for (size_t i = 1; i < title.size(); ++i) title[i] = static_cast<char>(std::tolower(title[i]));
    return title;
}

Met MetOf(const Box& box) {
    return {GetDlgItem(box.Frame.Handle, kBoxTextId) ? "box" : "notice", box.Caption, box.Text,
            IconName(box.Icon)};
}

// Types the answer's name and presses Open, or cancels when there is none.
void Answer(HWND dialog, const UserAnswer& answer) {
    bool chosen = answer.Name       ? ChooseFile(dialog, *answer.Name)
                  : answer.WideName ? ChooseFile(dialog, *answer.WideName)
                                    : false;
    // Reached also when ChooseFile gives false, so that the dialog is dismissed rather than left
    // holding the launcher.
    if (!chosen) Press(dialog, IDCANCEL);
}

// Shares reading, writing and deletion, so that a handle another program has open for these does
// not stop it. The backup flag is what lets CreateFileW open a folder as well as a file.
UniqueFile OpenForReading(const std::wstring& path) {
    return UniqueFile(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Met& met) {
    out << "{" << met.Kind << ", caption \"" << met.Caption << "\", icon " << met.Icon << ", text \"";
    // Taken as unsigned: byte 0xE7 is 231 here, fails the range test and prints as \xE7, where a
    // signed char would be negative.
    for (unsigned char byte : met.Text) {
        if (byte >= 32 && byte < 127) {
            out << byte;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out << escaped;
        }
    }
    return out << "\"}";
}

Met FirstRunBox(const Profile& profile) { return {"box", "", FirstRunWarning(profile), "warning"}; }

Met NotStartedBox() { return {"box", "", NotStartedWarning(), "warning"}; }

Met ErrorBox(const Profile& profile, const std::string& text) {
    return {"box", Title(profile), text, "error"};
}

Met NoticeMet(const Profile& profile) { return {"notice", Title(profile), kReopenNotice, "none"}; }

// RunAsUser records this same value for a dialog it meets, so only the dialog's place in the order
// is compared, not its caption or text.
Met DialogMet() { return {"dialog", "", "", ""}; }

Outcome RunAsUser(const std::string& deliverable, const UserAnswer& answer, bool windowsRefused) {
    Outcome outcome;
    Process run(LauncherPath(deliverable), SW_SHOWNORMAL, "", "", windowsRefused);
    // Nothing met and no exit code: a launcher that did not start cannot pass for one that ended
    // with 0.
    if (!run.Started()) return outcome;
    // Put into the thread before its first window, kept until the run ends.
    std::optional<WindowsRefused> refused;
    if (windowsRefused) {
        refused.emplace(run);
        EXPECT_TRUE(refused->Installed()) << "the hook that refuses the windows";
        run.Resume();
    }
    // Each box or dialog in turn, until the launcher ends or shows nothing
    // more for a whole patience.
    HWND answered = nullptr;
    while (std::optional<Box> box = WaitForBox(run, kPatience, answered)) {
        answered = box->Frame.Handle;
        if (IsFileDialog(answered)) {
            outcome.Met.push_back(DialogMet());
            Answer(answered, answer);
        } else {
            outcome.Met.push_back(MetOf(*box));
            Press(answered, IDOK);
        }
        // A window that stays open after its answer ends the loop; what was met so far is still
        // returned.
        if (!WaitUntilClosed(answered)) break;
    }
    outcome.ExitCode = run.WaitForExit();
    // Read after the wait for the exit, so that events logged at the very end of the run are
    // included.
    outcome.Logged = run.LoggedEvents();
    return outcome;
}

std::ostream& operator<<(std::ostream& out, const Snapshot& snapshot) {
    if (!snapshot.Exists) return out << "{missing}";
    return out << "{attributes 0x" << std::hex << snapshot.Attributes << std::dec << ", " << snapshot.Size
               << " bytes, written " << snapshot.LastWrite << ", hash " << std::hex << snapshot.Hash
               << std::dec << "}";
}

// A missing file gives the default Snapshot, so two looks at a missing file compare equal.
Snapshot Take(const std::string& path) {
    Snapshot snapshot;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return snapshot;
    snapshot.Exists = true;
    snapshot.Attributes = data.dwFileAttributes;
    snapshot.Size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    snapshot.LastWrite =
        (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    // Folders, and files that cannot be opened, keep Hash 0; their comparison rests on the
    // attributes, size and time.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return snapshot;
    UniqueFile file = OpenForReading(Wide(path));
    if (!file.Valid()) return snapshot;
    uint64_t hash = 1469598103934665603ull;
    // Static because 1 MiB is as much as a usual thread stack holds. The buffer is shared between
    // calls, so two threads must not be in Take at once.
    static char chunk[1 << 20];
    DWORD got = 0;
    while (ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr) && got) {
        for (DWORD i = 0; i < got; ++i)
            hash = (hash ^ static_cast<unsigned char>(chunk[i])) * 1099511628211ull;
    }
    snapshot.Hash = hash;
    return snapshot;
}

// Replaces a file that is already there. The piece must not be empty, or the chunk would never
// fill.
bool WriteRepeated(const std::string& path, const std::string& piece, uint64_t size) {
    UniqueFile file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    std::string chunk;
    while (chunk.size() < (1u << 20)) chunk += piece;
    // Cut to exactly 1 MiB, so each chunk begins the piece afresh, even where the one before ended
    // in the middle of it.
    chunk.resize(1u << 20);
    bool ok = true;
    for (uint64_t left = size; ok && left;) {
        // The last chunk is cut to what is left: 2,500,000 bytes go out as 1,048,576 twice and
        // then 402,848.
        DWORD count = static_cast<DWORD>(left < chunk.size() ? left : chunk.size());
        DWORD written = 0;
        ok = WriteFile(file.Get(), chunk.data(), count, &written, nullptr) && written == count;
        left -= count;
    }
    return ok;
}

// Without a backslash rfind gives npos, which plus 1 wraps to 0: the whole name comes back.
std::string NameOf(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

// Compares the volume and the file index, not the names, so a short name matches its long one.
// Both handles stay open until the comparison is done; a file that cannot be opened makes it
// false.
bool SameFile(const std::wstring& a, const std::wstring& b) {
    UniqueFile first = OpenForReading(a);
    UniqueFile second = OpenForReading(b);
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    return first.Valid() && second.Valid() && GetFileInformationByHandle(first.Get(), &one) &&
           GetFileInformationByHandle(second.Get(), &other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

std::string ShortName(const std::wstring& path) {
    wchar_t name[MAX_PATH] = {};
    DWORD length = GetShortPathNameW(path.c_str(), name, MAX_PATH);
    // A length of MAX_PATH or more is the size needed, with no name delivered; that and a failure
    // both give an empty string.
    return length > 0 && length < MAX_PATH ? Narrow(name) : std::string();
}

std::vector<std::wstring> ProbesUnder(const std::vector<std::wstring>& folders) {
    std::vector<std::wstring> probes;
    for (const std::wstring& folder : folders) {
        WIN32_FIND_DATAW entry;
        UniqueFind search(FindFirstFileW((folder + L"\\*.exe").c_str(), &entry));
        if (!search.Valid()) continue;
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                probes.push_back((folder.back() == L'\\' ? folder : folder + L"\\") + entry.cFileName);
        } while (FindNextFileW(search.Get(), &entry));
    }
    return probes;
}

std::vector<std::string> ProbeCommandLines(const std::wstring& probe) {
    std::vector<std::string> commandLines;
    for (const std::string& line : ProbeLog(probe)) commandLines.push_back(CommandLineOf(line));
    return commandLines;
}

}  // namespace e2e::faults
