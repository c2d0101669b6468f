// The path file's operations on real files, as Windows (here Wine) does them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/path_file.h"
#include "shell/handles.h"
#include "shell/shell.h"
#include "tests/support/files.h"
#include "tests/win32/import_patch.h"
#include "tests/win32/test_files.h"

namespace {

const std::string kScratch = "C:\\files-test";

void WriteRaw(const std::string& name, const std::string& bytes) {
    UniqueFile file(
        CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.Valid()) << name;
    DWORD written;
    ASSERT_TRUE(WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

std::string ReadRaw(const std::string& name) {
    UniqueFile file(
        CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) return "<missing>";
    std::string bytes(1 << 16, '\0');
    DWORD got = 0;
    if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr))
        return "<unread>";
    bytes.resize(got);
    return bytes;
}

// Removes the files and empty folders in a folder, read-only ones included.
void EmptyFolder(const std::string& folder) {
    for (const std::string& name : NamesIn(folder)) {
        const std::string path = folder + "\\" + name;
        DWORD attributes = GetFileAttributesA(path.c_str());
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) RemoveDirectoryA(path.c_str());
        else DeleteFileA(path.c_str());
    }
}

std::string Message(EInOutError error) {
    EInOutError::MessageBuffer buffer;
    return error ? error.Message(buffer) : "no error";
}

// ---- What the write asks of the system, recorded through this program's
// imports: which file is flushed, and which one is renamed into the path
// file's place (through ntdll's NtSetInformationFile, which the shell looks
// up with GetProcAddress), each file known by its identity (volume and
// index), which stays with it under another name.

struct Call {
    std::string What;  // "flush" or "rename"
    std::string File;  // the identity of the file flushed, or of the one put in place
};
std::vector<Call> g_calls;

using FlushFunction = decltype(&FlushFileBuffers);
using LookUpFunction = decltype(&GetProcAddress);
using SetInformationFunction = LONG(WINAPI*)(HANDLE, void*, void*, ULONG, int);
FlushFunction g_realFlush = nullptr;
LookUpFunction g_realLookUp = nullptr;
SetInformationFunction g_realSetInformation = nullptr;

constexpr int kFileRenameInformation = 10;

BOOL WINAPI RecordingFlush(HANDLE file) {
    g_calls.push_back({"flush", IdentityOf(file)});
    return g_realFlush(file);
}

LONG WINAPI RecordingSetInformation(HANDLE file, void* status, void* information, ULONG size, int kind) {
    if (kind == kFileRenameInformation) g_calls.push_back({"rename", IdentityOf(file)});
    return g_realSetInformation(file, status, information, size, kind);
}

FARPROC WINAPI RecordingLookUp(HMODULE module, LPCSTR name) {
    FARPROC real = g_realLookUp(module, name);
    if (reinterpret_cast<uintptr_t>(name) > 0xFFFF && std::string(name) == "NtSetInformationFile") {
        g_realSetInformation = reinterpret_cast<SetInformationFunction>(reinterpret_cast<void*>(real));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RecordingSetInformation));
    }
    return real;
}

// Records the calls, passing each on, for the life of the object.
class RecordedWrite {
public:
    RecordedWrite() {
        g_calls.clear();
        g_realFlush = flush_.Real();
        g_realLookUp = lookUp_.Real();
    }
    bool Placed() const { return flush_.Placed() && lookUp_.Placed(); }

private:
    ImportPatch<FlushFunction> flush_{"kernel32.dll", "FlushFileBuffers", &RecordingFlush};
    ImportPatch<LookUpFunction> lookUp_{"kernel32.dll", "GetProcAddress", &RecordingLookUp};
};

class RealFiles : public ::testing::Test {
protected:
    void SetUp() override {
        Clean();
        ASSERT_TRUE(CreateDirectoryA(kScratch.c_str(), nullptr));
    }
    void TearDown() override { Clean(); }
    static void Clean() {
        EmptyFolder(kScratch);
        RemoveDirectoryA(kScratch.c_str());
    }
};

TEST_F(RealFiles, WriteThenReadGivesThePathBack) {
    const std::string name = kScratch + "\\Caminho.txt";
    const std::string path = "S:\\app\\mod.exe";
    EXPECT_EQ(Message(WritePathFile(name.c_str(), path.data(), path.size())), "no error");
    EXPECT_EQ(ReadRaw(name), "S:\\app\\mod.exe\r\n");
    ByteString line;
    EXPECT_EQ(Message(ReadPathFile(name.c_str(), line)), "no error");
    EXPECT_STREQ(line.CStr(), path.c_str());
}

TEST_F(RealFiles, WriteReplacesAFileThatWasThereWholeAndLeavesNothingBeside) {
    const std::string name = kScratch + "\\Caminho.txt";
    WriteRaw(name, "S:\\a much longer path than the new one\\old.exe\r\n");
    ASSERT_TRUE(SetWriteYear(name, 2150));
    EXPECT_EQ(Message(WritePathFile(name.c_str(), "S:\\new.exe", 10)), "no error");
    EXPECT_EQ(ReadRaw(name), "S:\\new.exe\r\n");
    EXPECT_TRUE(FileExists(name.c_str(), Generation::Older))
        << "the new file carries the time of its writing";
    EXPECT_EQ(NamesIn(kScratch), std::vector<std::string>{"Caminho.txt"});
}

TEST_F(RealFiles, TheNewBytesAreOnTheDiskBeforeTheyTakeThePathFilesPlace) {
    const std::string name = kScratch + "\\Caminho.txt";
    // Either way the written file, still open, takes the name: no move or
    // replace by name, which would put in place whatever has the temporary
    // name by then.
    struct Case {
        const char* Name;
        bool FileBefore;
        const char* PutInPlace;
    } cases[] = {
        {"no file before", false, "rename"},
        {"a file before", true, "rename"},
    };
    for (const Case& c : cases) {
        DeleteFileA(name.c_str());
        if (c.FileBefore) WriteRaw(name, "S:\\old.exe\r\n");
        RecordedWrite recorded;
        ASSERT_TRUE(recorded.Placed()) << "an import is missing from this program";
        EXPECT_EQ(Message(WritePathFile(name.c_str(), "S:\\new.exe", 10)), "no error") << c.Name;
        EXPECT_EQ(ReadRaw(name), "S:\\new.exe\r\n") << c.Name;
        ASSERT_EQ(g_calls.size(), 2u) << c.Name;
        EXPECT_EQ(g_calls[0].What, "flush") << c.Name;
        EXPECT_EQ(g_calls[1].What, c.PutInPlace) << c.Name;
        EXPECT_EQ(g_calls[0].File, g_calls[1].File) << c.Name << ": the file flushed is the one put in place";
        EXPECT_NE(g_calls[1].File[0], '<') << c.Name << ": " << g_calls[1].File;
    }
}

// Whoever can write the folder may have made the write's temporary name
// first: a second name of another file, or a folder. The write leaves it and
// that file as they are, and writes a new file of its own.
TEST_F(RealFiles, ATemporaryNameMadeFirstIsNeverOpened) {
    const std::string name = kScratch + "\\Caminho.txt";
    const std::string taken = name + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    const std::string outside = "C:\\files-test-outside.txt";
    struct Case {
        const char* Name;
        bool Folder;
    } cases[] = {{"a hard link to another file", false}, {"a folder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EmptyFolder(kScratch);
        WriteRaw(outside, "not the path file's");
        if (c.Folder) {
            ASSERT_TRUE(CreateDirectoryA(taken.c_str(), nullptr)) << GetLastError();
        } else {
            ASSERT_TRUE(CreateHardLinkA(taken.c_str(), outside.c_str(), nullptr)) << GetLastError();
        }
        EXPECT_EQ(Message(WritePathFile(name.c_str(), "S:\\new.exe", 10)), "no error");
        EXPECT_EQ(ReadRaw(name), "S:\\new.exe\r\n");
        EXPECT_EQ(ReadRaw(outside), "not the path file's");
        EXPECT_EQ(NamesIn(kScratch),
                  (std::vector<std::string>{"Caminho.txt", taken.substr(kScratch.size() + 1)}));
        EXPECT_EQ(GetFileAttributesA(taken.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
                  DWORD{c.Folder ? FILE_ATTRIBUTE_DIRECTORY : 0u});
        DeleteFileA(outside.c_str());
    }
}

// The administrators' tool replaces a read-only path file, which stays
// read-only, hidden and system as it was; the launcher's write refuses it.
TEST_F(RealFiles, OnlyTheAdministratorsWriteReplacesAReadOnlyFile) {
    const std::string name = kScratch + "\\Caminho.txt";
    const DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    WriteRaw(name, "S:\\old.exe\r\n");
    ASSERT_TRUE(SetFileAttributesA(name.c_str(), attributes));
    EXPECT_EQ(Message(WritePathFile(name.c_str(), "S:\\new.exe", 10)), "File access denied");
    EXPECT_EQ(ReadRaw(name), "S:\\old.exe\r\n");
    EXPECT_EQ(Message(WritePathFile(name.c_str(), "S:\\new.exe", 10, ReadOnlyFile::Replace)), "no error");
    EXPECT_EQ(ReadRaw(name), "S:\\new.exe\r\n");
    EXPECT_EQ(GetFileAttributesA(name.c_str()) & attributes, attributes);
    EXPECT_EQ(NamesIn(kScratch), std::vector<std::string>{"Caminho.txt"});
}

TEST_F(RealFiles, AReplacedFileStaysHiddenAndSystem) {
    const std::string name = kScratch + "\\Caminho.txt";
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    for (DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM},
                             DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}, DWORD{0}}) {
        SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteRaw(name, "S:\\old.exe\r\n");
        if (attributes) {
            ASSERT_TRUE(SetFileAttributesA(name.c_str(), attributes));
        }
        EXPECT_EQ(Message(WritePathFile(name.c_str(), "S:\\new.exe", 10)), "no error") << attributes;
        EXPECT_EQ(ReadRaw(name), "S:\\new.exe\r\n") << attributes;
        EXPECT_EQ(GetFileAttributesA(name.c_str()) & kept, attributes);
        EXPECT_EQ(NamesIn(kScratch), std::vector<std::string>{"Caminho.txt"}) << attributes;
    }
}

TEST_F(RealFiles, WriteRemovesTheTemporaryFilesThatDeadRunsLeftOfThatPathFileOnly) {
    const std::string name = kScratch + "\\Caminho.txt";
    const std::vector<std::string> stale = {"Caminho.txt.4242.tmp", "CAMINHO.TXT.7.TMP"};
    std::vector<std::string> kept = {
        "Caminho.txt.abc.tmp",   // not a temporary file of a run
        "Caminho.txt.4242.bak",  // what an older write's replace that failed halfway may have left
        "Caminho.txt.tmp",
        "Outro.txt.4242.tmp",  // another path file's
    };
    for (const std::vector<std::string>& names : {stale, kept})
        for (const std::string& file : names) {
            WriteRaw(kScratch + "\\" + file, "S:\\half");
            ASSERT_TRUE(SetWriteYear(kScratch + "\\" + file, 2020));
        }
    // Written a moment ago: its run may still be about to put it in place.
    WriteRaw(kScratch + "\\Caminho.txt.4243.tmp", "S:\\half");
    kept.push_back("Caminho.txt.4243.tmp");

    EXPECT_EQ(Message(WritePathFile(name.c_str(), "S:\\new.exe", 10)), "no error");
    kept.push_back("Caminho.txt");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(NamesIn(kScratch), kept);
}

TEST_F(RealFiles, ReadCutsLineOneFromAFileLargerThanOneRead) {
    const std::string name = kScratch + "\\Caminho.txt";
    const std::string path = "S:\\" + std::string(5000, 'd') + "\\m.exe";
    WriteRaw(name, path + "\r\nsecond line\r\n");
    ByteString line;
    EXPECT_EQ(Message(ReadPathFile(name.c_str(), line)), "no error");
    EXPECT_EQ(std::string(line.CStr(), line.Length()), path);
}

TEST_F(RealFiles, FailuresCarryTheSystemsCodeAndText) {
    const std::string held = kScratch + "\\held.txt";
    WriteRaw(held, "x\r\n");
    UniqueFile holder(CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder.Valid());
    ASSERT_TRUE(CreateDirectoryA((kScratch + "\\folder.txt").c_str(), nullptr));
    const std::string readOnly = kScratch + "\\readonly.txt";
    WriteRaw(readOnly, "x\r\n");
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));

    ByteString line;
    struct Case {
        const char* Name;
        EInOutError Error;
        const char* Text;
    } cases[] = {
        {"read of a missing file", ReadPathFile((kScratch + "\\none.txt").c_str(), line), "File not found"},
        {"write into a missing folder", WritePathFile((kScratch + "\\no\\f.txt").c_str(), "x", 1),
         "Invalid filename"},
        {"write over a folder", WritePathFile((kScratch + "\\folder.txt").c_str(), "x", 1),
         "File access denied"},
        {"read of a folder", ReadPathFile((kScratch + "\\folder.txt").c_str(), line), "File access denied"},
        {"read of a file held without sharing", ReadPathFile(held.c_str(), line), "I/O error 32"},
        {"write of a file held without sharing", WritePathFile(held.c_str(), "x", 1), "I/O error 32"},
        // Refused as opening it for writing is, whatever the replace would
        // allow this user.
        {"write over a read-only file", WritePathFile(readOnly.c_str(), "y", 1), "File access denied"},
    };
    holder = UniqueFile();
    for (const Case& c : cases) EXPECT_EQ(Message(c.Error), c.Text) << c.Name;
    EXPECT_EQ(ReadRaw(held), "x\r\n") << "a failed write leaves another program's file alone";
    EXPECT_EQ(ReadRaw(readOnly), "x\r\n");
    EXPECT_EQ(GetFileAttributesA(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
    EXPECT_EQ(NamesIn(kScratch), (std::vector<std::string>{"folder.txt", "held.txt", "readonly.txt"}))
        << "a failed write leaves no file behind";
}

TEST_F(RealFiles, HiddenSystemAndReadOnlyFilesCountAndFoldersDoNot) {
    const std::pair<const char*, DWORD> files[] = {
        {"hidden.exe", FILE_ATTRIBUTE_HIDDEN},
        {"system.exe", FILE_ATTRIBUTE_SYSTEM},
        {"readonly.exe", FILE_ATTRIBUTE_READONLY},
    };
    for (auto [fileName, attribute] : files) {
        const std::string name = kScratch + "\\" + fileName;
        WriteRaw(name, "MZ");
        ASSERT_TRUE(SetFileAttributesA(name.c_str(), attribute));
        EXPECT_TRUE(FileExists(name.c_str(), Generation::Newer)) << fileName;
        EXPECT_TRUE(FileExists(name.c_str(), Generation::Older)) << fileName;
    }
    EXPECT_FALSE(FileExists(kScratch.c_str(), Generation::Newer));
    EXPECT_FALSE(FileExists(kScratch.c_str(), Generation::Older));
    EXPECT_FALSE(FileExists((kScratch + "\\").c_str(), Generation::Newer));
    EXPECT_FALSE(FileExists((kScratch + "\\none.exe").c_str(), Generation::Older));
}

TEST_F(RealFiles, WildcardsPassOnlyTheOlderTestAndOnlyWhenTheFirstMatchIsAFile) {
    WriteRaw(kScratch + "\\mod.exe", "MZ");
    EXPECT_TRUE(FileExists((kScratch + "\\*.exe").c_str(), Generation::Older));
    EXPECT_TRUE(FileExists((kScratch + "\\m?d.exe").c_str(), Generation::Older));
    EXPECT_FALSE(FileExists((kScratch + "\\*.exe").c_str(), Generation::Newer));
    EXPECT_FALSE(FileExists((kScratch + "\\*.dll").c_str(), Generation::Older));
}

TEST_F(RealFiles, OlderTestTurnsAwayTimesADosDateCannotHold) {
    const std::pair<WORD, bool> years[] = {{1979, false}, {1980, true},  {2024, true},
                                           {2107, true},  {2108, false}, {2150, false}};
    const std::string name = kScratch + "\\timed.exe";
    WriteRaw(name, "MZ");
    for (auto [year, older] : years) {
        ASSERT_TRUE(SetWriteYear(name, year));
        EXPECT_EQ(FileExists(name.c_str(), Generation::Older), older) << year;
        EXPECT_TRUE(FileExists(name.c_str(), Generation::Newer)) << year;
    }
}

TEST_F(RealFiles, NamesOf260CharactersOrMoreNeverExist) {
    // C:\files-test\ is 14 characters; fill up to 259, the longest name Windows takes.
    const std::string longest = kScratch + "\\" + std::string(259 - kScratch.size() - 1, 'n');
    ASSERT_EQ(longest.size(), 259u);
    WriteRaw(longest, "MZ");
    EXPECT_TRUE(FileExists(longest.c_str(), Generation::Newer));
    EXPECT_TRUE(FileExists(longest.c_str(), Generation::Older));
    const std::string tooLong = longest + "n";
    EXPECT_FALSE(FileExists(tooLong.c_str(), Generation::Newer));
    EXPECT_FALSE(FileExists(tooLong.c_str(), Generation::Older));
}

TEST_F(RealFiles, PathFileFolderIsCreatedWhenMissing) {
    // The test prefix's own folder: whatever earlier tests left in it goes.
    EmptyFolder(kPathFileFolder);
    RemoveDirectoryA(kPathFileFolder);
    ASSERT_FALSE(FolderExists(kPathFileFolder));
    EnsurePathFileFolder();
    EXPECT_TRUE(FolderExists("C:\\ZANDOLIR"));
    RemoveDirectoryA(kPathFileFolder);
}

}  // namespace
