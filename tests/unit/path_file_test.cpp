#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "launcher/path_file.h"
#include "tests/unit/fake_shell.h"

namespace {

std::string Line1(const std::string& bytes) {
    ByteString line;
    EXPECT_TRUE(CutLine1(bytes.data(), bytes.size(), line));
    return std::string(line.CStr(), line.Length());
}

struct Line1Case {
    const char* Name;
    std::string Bytes;
    std::string Expected;
};

TEST(Line1, CutsTheFirstLineByTheRules) {
    const Line1Case cases[] = {
        {"empty file", "", ""},
        {"path then CR LF and more lines", "S:\\app\\mod.exe\r\nsecond\r\n", "S:\\app\\mod.exe"},
        {"LF alone ends the line", "S:\\a.exe\nsecond", "S:\\a.exe"},
        {"no line end", "S:\\a.exe", "S:\\a.exe"},
        {"starts with CR LF", "\r\nS:\\a.exe\r\n", ""},
        {"lone CR inside is dropped", "S:\\a\r.exe\r\n", "S:\\a.exe"},
        {"CR at the very end is dropped", "S:\\a.exe\r", "S:\\a.exe"},
        {"CR CR LF: the first CR is lone", "S:\\a.exe\r\r\nx", "S:\\a.exe"},
        {"lone CR then LF later", "a\rb\nc", "ab"},
        {"byte 26 cuts the line", std::string("S:\\a.e\x1Axe\r\n"), "S:\\a.e"},
        {"byte 26 first", std::string("\x1AS:\\a.exe"), ""},
        {"NUL is kept", std::string("S:\\a\0b.exe\r\n", 12), std::string("S:\\a\0b.exe", 10)},
        {"bytes 128 to 255 unchanged",
         "S:\\M\xF3"
         "dulo\xE7\xFF.exe",
         "S:\\M\xF3"
         "dulo\xE7\xFF.exe"},
        {"spaces and tabs kept", "  S:\\a b.exe \t\r\n", "  S:\\a b.exe \t"},
    };
    for (const Line1Case& c : cases) EXPECT_EQ(Line1(c.Bytes), c.Expected) << c.Name;
}

TEST(Line1, GivesTheSameLineWhateverTheReadsSplitting) {
    // A CR at the end of one read and its LF at the start of the next must
    // still end the line, not be kept or dropped one by one.
    const std::string bytes = "ab\rc\r\nrest";
    for (size_t piece = 1; piece <= bytes.size(); ++piece) {
        Line1Reader reader;
        ByteString line;
        for (size_t at = 0; at < bytes.size() && !reader.Ended(); at += piece)
            reader.Feed(bytes.data() + at, std::min(piece, bytes.size() - at), line);
        EXPECT_EQ(std::string(line.CStr(), line.Length()), "abc") << "piece " << piece;
    }
}

TEST(Line1, ALineOfSeveralMegabytesIsKeptWhole) {
    std::string bytes(5 * 1024 * 1024, 'x');
    bytes += "\r\ny";
    EXPECT_EQ(Line1(bytes).size(), 5u * 1024 * 1024);
}

TEST(EInOutErrorText, FollowsTheRuntimesTable) {
    const std::pair<uint32_t, const char*> cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
        {112, "I/O error 112"},
        {4294967295u, "I/O error 4294967295"},
    };
    for (auto [code, text] : cases) {
        EInOutError::MessageBuffer buffer;
        EXPECT_STREQ(EInOutError{code}.Message(buffer), text) << code;
    }
}

class PathFileTest : public ::testing::Test {
protected:
    void SetUp() override { FakeShell::Reset(); }
    FakeShell& fake = FakeShell::Current();
};

TEST_F(PathFileTest, WritesThePathAndCrLfAsTheWholeFile) {
    fake.AddFile("C:\\zandolir\\f.txt", "old contents that are longer");
    const char path[] = "S:\\app\\mod.exe";
    EXPECT_FALSE(WritePathFile("C:\\zandolir\\f.txt", path, 14));
    EXPECT_EQ(fake.Entries["C:\\zandolir\\f.txt"].Bytes, "S:\\app\\mod.exe\r\n");
    EXPECT_EQ(fake.Entries["C:\\zandolir\\f.txt"].Bytes.size(), 16u);
    EXPECT_EQ(fake.Entries.size(), 1u) << "a file was left beside it";
}

TEST_F(PathFileTest, AWriteThatFailsLeavesWhatWasThereAndNoOtherFile) {
    const std::string name = "C:\\zandolir\\f.txt";
    struct Case {
        const char* Name;
        std::optional<std::string> Before = std::nullopt;  // no file
        uint32_t WriteError = 0, FlushError = 0, PutInPlaceError = 0;
    } cases[] = {
        {.Name = "write fails, no file before", .WriteError = 112},
        {.Name = "write fails over a file", .Before = "S:\\old.exe\r\n", .WriteError = 112},
        {.Name = "flush fails, no file before", .FlushError = 21},
        {.Name = "flush fails over a file", .Before = "S:\\old.exe\r\n", .FlushError = 1117},
        {.Name = "replacing fails", .Before = "S:\\old.exe\r\n", .PutInPlaceError = 32},
    };
    for (const Case& c : cases) {
        FakeShell::Reset();
        if (c.Before) fake.AddFile(name, *c.Before);
        fake.WriteError = c.WriteError;
        fake.FlushError = c.FlushError;
        fake.PutInPlaceError = c.PutInPlaceError;
        EXPECT_EQ(WritePathFile(name.c_str(), "S:\\a.exe", 8).ErrorCode,
                  c.WriteError + c.FlushError + c.PutInPlaceError)
            << c.Name;
        if (c.Before) {
            EXPECT_EQ(fake.Entries[name].Bytes, *c.Before) << c.Name;
        }
        EXPECT_EQ(fake.Entries.size(), c.Before ? 1u : 0u) << c.Name;
    }
}

TEST_F(PathFileTest, ReadReportsTheSystemsCode) {
    ByteString line;
    EXPECT_EQ(ReadPathFile("C:\\zandolir\\none.txt", line).ErrorCode, 2u);
    fake.AddFile("C:\\zandolir\\f.txt", "S:\\a.exe\r\n");
    fake.ReadError = 5;
    EXPECT_EQ(ReadPathFile("C:\\zandolir\\f.txt", line).ErrorCode, 5u);
}

struct FileTestCase {
    const char* Name;
    FakeEntry Entry;
    bool NewerSays;
    bool OlderSays;
};

TEST_F(PathFileTest, FileTestByGeneration) {
    const FileTestCase cases[] = {
        {"plain file", {"x", false, 2024}, true, true},
        {"folder", {"", true, 2024}, false, false},
        {"written in 1979", {"x", false, 1979}, true, false},
        {"written in 1980", {"x", false, 1980}, true, true},
        {"written in 2107", {"x", false, 2107}, true, true},
        {"written in 2108", {"x", false, 2108}, true, false},
        {"time not convertible", {"x", false, 0}, true, false},
    };
    for (const FileTestCase& c : cases) {
        FakeShell::Reset();
        FakeShell::Current().Entries["S:\\m.exe"] = c.Entry;
        EXPECT_EQ(FileExists("S:\\m.exe", Generation::Newer), c.NewerSays) << c.Name;
        EXPECT_EQ(FileExists("S:\\m.exe", Generation::Older), c.OlderSays) << c.Name;
    }
}

TEST_F(PathFileTest, EmptyAndOverlongNamesNeverExist) {
    std::string longName = "S:\\" + std::string(256, 'a') + ".exe";  // 263 characters
    fake.AddFile("", "x");
    fake.AddFile(longName, "x");
    for (Generation generation : {Generation::Newer, Generation::Older}) {
        EXPECT_FALSE(FileExists("", generation));
        EXPECT_FALSE(FileExists(longName.c_str(), generation));
    }
}

TEST_F(PathFileTest, FolderIsCreatedOnlyWhenMissing) {
    EnsurePathFileFolder();
    EXPECT_TRUE(FolderExists("C:\\ZANDOLIR"));
    EnsurePathFileFolder();
    EXPECT_EQ(fake.Events, std::vector<std::string>{"mkdir:c:\\zandolir"});
}

}  // namespace
