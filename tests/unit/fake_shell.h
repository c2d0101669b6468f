// A scripted stand-in for the shell: files live in memory and names resolve as
// Windows resolves them, the user's answers are set in advance, and every box,
// dialog, start and end request is logged in the order the user would meet it.
#pragma once

#include <strings.h>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

struct FakeEntry {
    std::string Bytes;
    bool Directory = false;
    int LocalYear = 2024;
};

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

// An event the decision asked the shell to add to the Application log.
struct LoggedEvent {
    int Type;  // the log's value: 1 error, 2 warning, 4 information
    uint32_t Id;
    std::vector<std::string> Inserts;

    bool operator==(const LoggedEvent&) const = default;
};
inline void PrintTo(const LoggedEvent& event, std::ostream* out) {
    *out << "{type " << event.Type << ", id " << event.Id;
    for (const std::string& insert : event.Inserts) *out << ", \"" << insert << "\"";
    *out << "}";
}

struct FakeShell {
    std::map<std::string, FakeEntry, CaseInsensitiveLess> Entries;
    // What the user met, in order; an event logged shows here as "log:<id>".
    std::vector<std::string> Events;
    std::vector<LoggedEvent> Logged;

    std::optional<std::string> DialogAnswer;  // nullopt: the user cancels
    // The chosen name does not fit the ANSI code page (DialogAnswer is then
    // ignored); the file's short name, if it has one that fits.
    bool DialogNameNotInCodePage = false;
    std::optional<std::string> DialogShortName;
    // The dialog cannot run, with this code (DialogAnswer is then ignored).
    std::optional<uint32_t> DialogFailure;
    bool StartSucceeds = true;
    uint32_t StartError = 193;  // the system's code for a start that fails
    // The system's code for a failed lookup of these names; others missing: 2.
    std::map<std::string, uint32_t, CaseInsensitiveLess> LookupErrors;
    bool FolderCreatable = true;
    // Error codes to fail with; 0 lets the operation succeed.
    uint32_t CreateForWriteError = 0;
    uint32_t WriteError = 0;
    uint32_t FlushError = 0;
    uint32_t OpenForReadError = 0;
    uint32_t ReadError = 0;
    uint32_t PutInPlaceError = 0;
    // Drive roots ("S:\\", "" for the current folder's) that are not fixed
    // drives of this machine: network, removable.
    std::set<std::string> DrivesAwayFromThisMachine;
    // The user closes the launcher while a file test that may wait on a
    // server runs; the test still answers, as a server may after the close.
    bool ClosedDuringTheWait = false;
    // Another start of the launcher holds its wait on the server in this
    // session. The claim and its end are logged as "wait claimed:<key>" and
    // "wait given back:<key>".
    bool AnotherStartWaits = false;
    // Names whose every lookup (attributes, search, open) is logged as
    // "lookup:<name>".
    std::set<std::string> LookupsLogged;
    // The launcher's windows cannot be made, with this code: the first box
    // that needs them as its owner (a warning, a notice or an error report)
    // first tells the form, through WindowsFailed, as the real shell does,
    // unless the sign of life tried them first.
    std::optional<uint32_t> WindowsFailure;
    std::function<void(uint32_t)> WindowsFailed;

    void AddFile(const std::string& name, const std::string& bytes, int localYear = 2024) {
        Entries[name] = FakeEntry{bytes, false, localYear};
    }
    void AddFolder(const std::string& name) { Entries[name] = FakeEntry{"", true, 2024}; }
    bool Has(const std::string& name) const { return Entries.count(name) != 0; }

    // The one fake the shell functions act on; reset by each test.
    static FakeShell& Current();
    static void Reset();
};
