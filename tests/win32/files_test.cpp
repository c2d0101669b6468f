// The path file's operations on real files, as Windows (here Wine) does them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/path_file.h"
#include "shell/handles.h"
#include "shell/shell.h"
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
    };
    holder = UniqueFile();
    for (const Case& c : cases) EXPECT_EQ(Message(c.Error), c.Text) << c.Name;
    EXPECT_EQ(ReadRaw(held), "x\r\n") << "a failed write leaves another program's file alone";
    EXPECT_EQ(NamesIn(kScratch), (std::vector<std::string>{"folder.txt", "held.txt"}))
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
