#include "tests/unit/fake_shell.h"

#include <cstring>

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

OpenFile* Open(void* handle) { return static_cast<OpenFile*>(handle); }

}  // namespace

bool GetAttributes(const char* name, uint32_t& attributes) {
    auto found = FakeShell::Current().Entries.find(name);
    if (found == FakeShell::Current().Entries.end()) return false;
    attributes = found->second.Directory ? kAttributeDirectory : 0x20;
    return true;
}

bool FindFirst(const char* name, FoundEntry& entry) {
    auto found = FakeShell::Current().Entries.find(name);
    if (found == FakeShell::Current().Entries.end()) return false;
    entry.Attributes = found->second.Directory ? kAttributeDirectory : 0x20;
    entry.LocalYear = found->second.LocalYear;
    return true;
}

bool CreateFolder(const char* name) {
    FakeShell& fake = FakeShell::Current();
    fake.Events.push_back(std::string("mkdir:") + name);
    if (!fake.FolderCreatable || fake.Has(name)) return false;
    fake.AddFolder(name);
    return true;
}

bool RemoveFile(const char* name) { return FakeShell::Current().Entries.erase(name) != 0; }

File::~File() { (void)Close(); }

uint32_t File::CreateForWrite(const char* name) {
    FakeShell& fake = FakeShell::Current();
    if (fake.CreateForWriteError) return fake.CreateForWriteError;
    if (auto found = fake.Entries.find(name); found != fake.Entries.end() && found->second.Directory)
        return 5;
    fake.AddFile(name, "");
    handle_ = new OpenFile{name, 0, true};
    return 0;
}

uint32_t File::OpenForRead(const char* name) {
    FakeShell& fake = FakeShell::Current();
    if (fake.OpenForReadError) return fake.OpenForReadError;
    auto found = fake.Entries.find(name);
    if (found == fake.Entries.end()) return 2;
    if (found->second.Directory) return 5;
    handle_ = new OpenFile{name, 0, false};
    return 0;
}

uint32_t File::Write(const char* bytes, size_t count) {
    FakeShell& fake = FakeShell::Current();
    if (fake.WriteError) return fake.WriteError;
    fake.Entries[Open(handle_)->Name].Bytes.append(bytes, count);
    return 0;
}

uint32_t File::Read(char* buffer, size_t capacity, size_t& got) {
    FakeShell& fake = FakeShell::Current();
    if (fake.ReadError) return fake.ReadError;
    OpenFile* file = Open(handle_);
    const std::string& bytes = fake.Entries[file->Name].Bytes;
    got = std::min(capacity, bytes.size() - file->Position);
    std::memcpy(buffer, bytes.data() + file->Position, got);
    file->Position += got;
    return 0;
}

uint32_t File::Close() {
    delete Open(handle_);
    handle_ = nullptr;
    return 0;
}

void WarningBox(const char* text) { FakeShell::Current().Events.push_back(std::string("warning:") + text); }

void Notice(const char* text) { FakeShell::Current().Events.push_back(std::string("notice:") + text); }

bool OpenFileDialog(const char* filter, ChosenFile& chosen) {
    FakeShell& fake = FakeShell::Current();
    fake.Events.push_back(std::string("dialog:") + filter);
    if (!fake.DialogAnswer && !fake.DialogNameNotInCodePage) return false;
    if (!fake.DialogNameNotInCodePage)
        chosen.NameFits = chosen.Name.Append(fake.DialogAnswer->data(), fake.DialogAnswer->size());
    if (fake.DialogShortName)
        chosen.ShortNameFits =
            chosen.ShortName.Append(fake.DialogShortName->data(), fake.DialogShortName->size());
    return true;
}

bool StartProgram(const char* path) {
    FakeShell::Current().Events.push_back(std::string("start:") + path);
    return FakeShell::Current().StartSucceeds;
}

void EndRequest(int exitCode) { FakeShell::Current().Events.push_back("end:" + std::to_string(exitCode)); }

void ErrorReport(const char* message) {
    FakeShell::Current().Events.push_back(std::string("error:") + message);
}

void HideMainForm() {}

}  // namespace shell
