#include "tests/unit/fake_shell.h"

#include <cstring>
#include <new>
#include <vector>

#include "shell/shell.h"

FakeShell& FakeShell::Current() {
    static FakeShell fake;
    return fake;
}

void FakeShell::Reset() { Current() = FakeShell{}; }

namespace shell {

namespace {

// File keeps a pointer to one of these.

struct OpenFile {
    std::string Name;
    size_t Position = 0;
    bool Writing = false;
};

// The entry a name resolves to, as Windows resolves it: trailing spaces and
// dots of the last part of the name are dropped (unless nothing else is left
// of it; the fake knows no "." and ".." parts).
std::string Resolved(const char* name) {
    std::string resolved = name;
    size_t lastPart = resolved.find_last_of('\\') + 1;  // 0 without a folder
    size_t kept = resolved.find_last_not_of(". ");
    if (kept != std::string::npos && kept >= lastPart) resolved.erase(kept + 1);
    return resolved;
}

FakeEntry* Find(const char* name) {
    if (FakeShell::Current().LookupsLogged.count(name))
        FakeShell::Current().Events.push_back(std::string("lookup:") + name);
    auto found = FakeShell::Current().Entries.find(Resolved(name));
    return found == FakeShell::Current().Entries.end() ? nullptr : &found->second;
}

}  // namespace

namespace {

bool LookupFailed(const char* name, uint32_t* failure) {
    if (failure) {
        auto error = FakeShell::Current().LookupErrors.find(name);
        *failure = error == FakeShell::Current().LookupErrors.end() ? 2 : error->second;
    }
    return false;
}

}  // namespace

bool GetAttributes(const char* name, uint32_t& attributes, uint32_t* failure) {
    const FakeEntry* found = Find(name);
    if (!found) return LookupFailed(name, failure);
    attributes = found->Directory ? kAttributeDirectory : 0x20;
    return true;
}

bool FindFirst(const char* name, FoundEntry& entry, uint32_t* failure) {
    const FakeEntry* found = Find(name);
    if (!found) return LookupFailed(name, failure);
    entry.Attributes = found->Directory ? kAttributeDirectory : 0x20;
    entry.LocalYear = found->LocalYear;
    return true;
}

bool CreateFolder(const char* name) {
    FakeShell& fake = FakeShell::Current();
    fake.Events.push_back(std::string("mkdir:") + name);
    if (!fake.FolderCreatable || Find(name)) return false;
    fake.AddFolder(Resolved(name));
    return true;
}

bool TemporaryNameBeside(const char* name, unsigned attempt, ByteString& temporary) {
    temporary.Clear();
    return temporary.Append(name) && (!attempt || temporary.AppendDecimal(attempt)) &&
           temporary.Append(".tmp");
}

// Which leftovers go is a rule of the real file system's names and times,
// checked on real files; the scripted folder never holds any.
void RemoveStaleTemporaries(const char*, const HeldFolder*) {}

// The scripted file: what it names, and where it is read.
struct File::Open {
    OpenFile* Scripted = nullptr;
};

File::File() {
    static_assert(sizeof(Open) <= sizeof state_);
    new (state_) Open();
}

File::~File() { (void)Close(); }

File::Open& File::State() { return *std::launder(reinterpret_cast<Open*>(state_)); }

uint32_t File::CreateNew(const char* name, const HeldFolder*, void*) {
    FakeShell& fake = FakeShell::Current();
    if (fake.CreateForWriteError) return fake.CreateForWriteError;
    if (Find(name)) return 80;  // taken: never opened
    fake.AddFile(Resolved(name), "");
    State().Scripted = new OpenFile{Resolved(name), 0, true};
    return 0;
}

uint32_t File::OpenForRead(const char* name) {
    FakeShell& fake = FakeShell::Current();
    if (fake.OpenForReadError) return fake.OpenForReadError;
    const FakeEntry* found = Find(name);
    if (!found) return 2;
    if (found->Directory) return 5;
    State().Scripted = new OpenFile{Resolved(name), 0, false};
    return 0;
}

uint32_t File::Write(const char* bytes, size_t count) {
    FakeShell& fake = FakeShell::Current();
    if (fake.WriteError) return fake.WriteError;
    fake.Entries[State().Scripted->Name].Bytes.append(bytes, count);
    return 0;
}

uint32_t File::Flush() { return FakeShell::Current().FlushError; }

uint32_t File::Read(char* buffer, size_t capacity, size_t& got) {
    FakeShell& fake = FakeShell::Current();
    if (fake.ReadError) return fake.ReadError;
    OpenFile* file = State().Scripted;
    const std::string& bytes = fake.Entries[file->Name].Bytes;
    got = std::min(capacity, bytes.size() - file->Position);
    std::memcpy(buffer, bytes.data() + file->Position, got);
    file->Position += got;
    return 0;
}

uint32_t File::Close() {
    delete State().Scripted;
    State().Scripted = nullptr;
    return 0;
}

uint32_t File::PutInPlace(const char* name, bool, const uint32_t*) {
    FakeShell& fake = FakeShell::Current();
    if (fake.PutInPlaceError) return fake.PutInPlaceError;
    if (const FakeEntry* target = Find(name); target && target->Directory) return 5;
    auto moved = fake.Entries.find(State().Scripted->Name);
    if (moved == fake.Entries.end()) return 2;
    FakeEntry entry = std::move(moved->second);
    fake.Entries.erase(moved);
    fake.Entries[Resolved(name)] = std::move(entry);
    State().Scripted->Name = Resolved(name);
    return 0;
}

uint32_t File::Discard() {
    if (!State().Scripted) return 0;
    FakeShell::Current().Entries.erase(State().Scripted->Name);
    return Close();
}

namespace {

// What the real shell's boxes do first: make the windows that own them, once.
void MakeBoxOwner() {
    FakeShell& fake = FakeShell::Current();
    if (!fake.WindowsFailure) return;
    const uint32_t code = *fake.WindowsFailure;
    fake.WindowsFailure.reset();  // tried once, as the real shell does
    if (fake.WindowsFailed) fake.WindowsFailed(code);
}

}  // namespace

void WarningBox(const char* text) {
    MakeBoxOwner();
    FakeShell::Current().Events.push_back(std::string("warning:") + text);
}

void Notice(const char* text) {
    MakeBoxOwner();
    FakeShell::Current().Events.push_back(std::string("notice:") + text);
}

DialogEnd OpenFileDialog(const char* filter, ChosenFile& chosen, uint32_t& failure) {
    FakeShell& fake = FakeShell::Current();
    fake.Events.push_back(std::string("dialog:") + filter);
    if (fake.DialogFailure) {
        failure = *fake.DialogFailure;
        return DialogEnd::Failed;
    }
    if (!fake.DialogAnswer && !fake.DialogNameNotInCodePage) return DialogEnd::Cancelled;
    if (!fake.DialogNameNotInCodePage)
        chosen.NameFits = chosen.Name.Append(fake.DialogAnswer->data(), fake.DialogAnswer->size());
    if (fake.DialogShortName)
        chosen.ShortNameFits =
            chosen.ShortName.Append(fake.DialogShortName->data(), fake.DialogShortName->size());
    return DialogEnd::Confirmed;
}

bool StartProgram(const char* path, uint32_t* failure) {
    FakeShell& fake = FakeShell::Current();
    fake.Events.push_back(std::string("start:") + path);
    if (!fake.StartSucceeds && failure) *failure = fake.StartError;
    return fake.StartSucceeds;
}

void EndRequest(int exitCode) { FakeShell::Current().Events.push_back("end:" + std::to_string(exitCode)); }

void ErrorReport(const char* message) {
    MakeBoxOwner();
    FakeShell::Current().Events.push_back(std::string("error:") + message);
}

bool IsLocalFixedDrive(const char* root) {
    FakeShell& fake = FakeShell::Current();
    fake.Events.push_back(std::string("drive:") + (root ? root : "(current)"));
    return !fake.DrivesAwayFromThisMachine.count(root ? root : "");
}

TestEnd ShowSignOfLifeDuring(bool (*test)(const void* context, uint32_t& failure), const void* context,
                             size_t size, uint32_t& failure) {
    FakeShell& fake = FakeShell::Current();
    fake.Events.push_back("sign of life");
    // The sign of life makes the windows too, and a failure to is no reason
    // for a box there: the boxes after it say nothing of it either.
    fake.WindowsFailure.reset();
    // The test reads a copy, as the real thread does.
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(context),
                                    static_cast<const unsigned char*>(context) + size);
    bool answer = test(copy.data(), failure);
    if (fake.ClosedDuringTheWait) {
        fake.Events.push_back("closed");
        return TestEnd::Closed;
    }
    return answer ? TestEnd::True : TestEnd::False;
}

ServerWait::ServerWait(const char* key) {
    FakeShell& fake = FakeShell::Current();
    heldByAnother_ = fake.AnotherStartWaits;
    if (heldByAnother_) return;
    fake.Events.push_back(std::string("wait claimed:") + key);
    // Any non-null value: the fake keeps its key here to log the end.
    mutex_ = const_cast<char*>(key);
}

ServerWait::~ServerWait() {
    if (mutex_)
        FakeShell::Current().Events.push_back(std::string("wait given back:") + static_cast<char*>(mutex_));
}

bool AnotherStartWaits(const char* key) {
    FakeShell& fake = FakeShell::Current();
    fake.Events.push_back(std::string("wait looked at:") + key);
    return fake.AnotherStartWaits;
}

void BringForwardTheWaitOf(const char* key) {
    FakeShell::Current().Events.push_back(std::string("forward:") + key);
}

void EndUnseen(int exitCode) {
    FakeShell::Current().Events.push_back("end unseen:" + std::to_string(exitCode));
}

void LogEvent(EventType type, uint32_t id, const char* const* inserts, size_t count) {
    FakeShell& fake = FakeShell::Current();
    fake.Events.push_back("log:" + std::to_string(id));
    fake.Logged.push_back({static_cast<int>(type), id, std::vector<std::string>(inserts, inserts + count)});
}

}  // namespace shell
