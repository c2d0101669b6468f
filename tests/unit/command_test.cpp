// What GravaCaminho is asked to do, read from the command tail as an
// administrator or the MSI types it after the program's name.
#include <gtest/gtest.h>

#include <string>

#include "installer/command.h"

namespace {

struct Case {
    const char* Name;
    std::u16string Tail;
    Verb Action;
    const char* Module;  // the deliverable, or null
    bool UnknownModule;
    bool Installing;  // one of the MSI's runs whose failure stops the install
    bool Logs;        // its failures go to the Application log
};

TEST(Command, EachTailIsOneCommand) {
    const Case cases[] = {
        {"a write", u"Tavrelin C:\\x.exe", Verb::Write, "LaunchTavrelin", false, false, false},
        {"a module in any case", u"tAVRELIN C:\\x.exe", Verb::Write, "LaunchTavrelin", false, false, false},
        {"the MSI's write", u"/msi Hemvisto \"C:\\x.exe\"", Verb::WriteKeeping, "LaunchHemvisto", false, true,
         true},
        {"the MSI's word in any case", u"/MSI Hemvisto \"C:\\x.exe\"", Verb::WriteKeeping, "LaunchHemvisto",
         false, true, true},
        {"the undo", u"/desfazer Obrusk", Verb::Undo, "LaunchObrusk", false, true, true},
        {"the undo with more after the module", u"/desfazer Obrusk x", Verb::Usage, nullptr, false, true,
         true},
        {"the commit", u"/concluir", Verb::Conclude, nullptr, false, false, true},
        {"the commit with more after it", u"/concluir x", Verb::Usage, nullptr, false, false, true},
        {"the lock", u"/proteger", Verb::Lock, nullptr, false, false, true},
        {"the lock with blanks around", u"  /proteger \t", Verb::Lock, nullptr, false, false, true},
        {"the lock with more after it", u"/proteger x", Verb::Usage, nullptr, false, false, true},
        {"a word of no mode", u"/protejer", Verb::Usage, nullptr, false, false, false},
        {"the MSI's lock", u"/msi /proteger", Verb::LockKeeping, nullptr, false, true, true},
        {"the lock's undo", u"/desfazer /proteger", Verb::UndoLock, nullptr, false, true, true},
        {"the MSI's lock with its mark", u"/msi /proteger 01d9-ab", Verb::LockKeeping, nullptr, false, true,
         true},
        {"the lock's undo with its mark", u"/desfazer /proteger 01d9-ab", Verb::UndoLock, nullptr, false,
         true, true},
        {"a mark that no install makes", u"/msi /proteger ..\\x", Verb::Usage, nullptr, false, true, true},
        {"more after the mark", u"/desfazer /proteger 01d9 x", Verb::Usage, nullptr, false, true, true},
        {"nothing", u"", Verb::Usage, nullptr, false, false, false},
        {"an unknown module", u"Nenhum C:\\x.exe", Verb::Usage, nullptr, true, false, false},
        {"the MSI's word alone", u"/msi", Verb::Usage, nullptr, false, true, true},
        {"the MSI's word and an unknown module", u"/msi Nenhum x", Verb::Usage, nullptr, true, true, true},
        {"a prefix of a module", u"Tavreli C:\\x.exe", Verb::Usage, nullptr, true, false, false},
        {"the report", u"/verificar", Verb::Report, nullptr, false, false, false},
        {"the report of one module", u"/VERIFICAR tavrelin", Verb::Report, "LaunchTavrelin", false, false,
         false},
        {"the report with the lock", u"/verificar Obrusk /protegida", Verb::Report, "LaunchObrusk", false,
         false, false},
        {"the report of the modules a station must have", u"/verificar Tavrelin obrusk /protegida",
         Verb::Report, "LaunchTavrelin LaunchObrusk", false, false, false},
        {"the report of an unknown module", u"/verificar Nenhum", Verb::Usage, nullptr, true, false, false},
        {"the report with more after it", u"/verificar Obrusk x", Verb::Usage, nullptr, false, false, false},
        {"the report's words out of order", u"/verificar /protegida Obrusk", Verb::Usage, nullptr, false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Command command = ParseCommand(c.Tail.data(), c.Tail.size());
        EXPECT_EQ(static_cast<int>(command.Action), static_cast<int>(c.Action));
        // The module named: the writes', or those the report requires.
        std::string named = command.Module ? command.Module->Deliverable : "";
        for (size_t i = 0; i < kModuleCount; ++i)
            if (command.Required >> i & 1)
                named += (named.empty() ? "" : " ") + std::string(kPathFileModules[i].Deliverable);
        EXPECT_EQ(named, c.Module ? c.Module : "");
        EXPECT_EQ(command.UnknownModule, c.UnknownModule);
        EXPECT_EQ(command.Installing, c.Installing);
        EXPECT_EQ(command.Logs, c.Logs);
    }
}

// A word given for a module that no module has is said back, cut short.
TEST(Command, TheWordGivenForAnUnknownModuleIsKept) {
    const struct {
        std::u16string Tail;
        std::u16string Word;
    } cases[] = {
        {u"Tavrelni C:\\x.exe", u"Tavrelni"},
        {u"/msi Nenhum x", u"Nenhum"},
        {u"/verificar Nenhum", u"Nenhum"},
        {u"Tavrelin C:\\x.exe", u""},
        {std::u16string(50, u'x') + u" C:\\x.exe", std::u16string(kMaxUnknownWord, u'x')},
    };
    for (const auto& c : cases) {
        const Command command = ParseCommand(c.Tail.data(), c.Tail.size());
        EXPECT_EQ(std::u16string(command.UnknownWord), c.Word);
    }
}

// /protegida adds the lock to what the report's exit code 0 requires; only
// the report takes it.
TEST(Command, TheReportRequiresTheLockOnlyWhenAsked) {
    const struct {
        std::u16string Tail;
        bool LockRequired;
    } cases[] = {
        {u"/verificar", false},
        {u"/verificar /protegida", true},
        {u"/verificar Tavrelin /PROTEGIDA", true},
        {u"/verificar Tavrelin", false},
        {u"/protegida", false},
    };
    for (const auto& c : cases) {
        const Command command = ParseCommand(c.Tail.data(), c.Tail.size());
        EXPECT_EQ(command.LockRequired, c.LockRequired) << std::string(c.Tail.begin(), c.Tail.end());
    }
}

// /utf8, last, writes the report's lines in UTF-8; only the report takes it.
TEST(Command, TheReportWritesUtf8OnlyWhenAsked) {
    const struct {
        std::u16string Tail;
        Verb Action;
        bool Utf8;
    } cases[] = {
        {u"/verificar", Verb::Report, false},
        {u"/verificar /utf8", Verb::Report, true},
        {u"/verificar Tavrelin /protegida /UTF8", Verb::Report, true},
        {u"/verificar /utf8 /protegida", Verb::Usage, false},
        {u"/utf8", Verb::Usage, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Tail.begin(), c.Tail.end()));
        const Command command = ParseCommand(c.Tail.data(), c.Tail.size());
        EXPECT_EQ(static_cast<int>(command.Action), static_cast<int>(c.Action));
        EXPECT_EQ(command.Utf8, c.Utf8);
    }
}

// The path is read once, with the command: a typed path as typed, the MSI's
// inside the package's quotes; a refusal is kept for the act to say.
TEST(Command, TheWritesPathIsReadWithTheCommand) {
    const std::u16string typed = u"Tavrelin \"C:\\a b\\x.exe\"";
    const Command write = ParseCommand(typed.data(), typed.size());
    EXPECT_EQ(write.Path.Verdict, PathVerdict::Accepted);
    EXPECT_EQ(std::string(write.Path.Bytes), "C:\\a b\\x.exe");

    const std::u16string msi = u"/msi Tavrelin \"\"C:\\a b\\x.exe\"\"";
    const Command keeping = ParseCommand(msi.data(), msi.size());
    EXPECT_EQ(keeping.Path.Verdict, PathVerdict::Accepted);
    EXPECT_EQ(std::string(keeping.Path.Bytes), "C:\\a b\\x.exe");

    const std::u16string refused = u"/msi Tavrelin \"\"";
    EXPECT_EQ(ParseCommand(refused.data(), refused.size()).Path.Verdict, PathVerdict::Blank);
    EXPECT_EQ(static_cast<int>(ParseCommand(refused.data(), refused.size()).Action),
              static_cast<int>(Verb::WriteKeeping));
}

// The mark reaches the act as given; what no install makes is refused.
TEST(Command, TheLocksMarkIsWhatAnInstallMakes) {
    EXPECT_EQ(std::u16string(ParseCommand(u"/msi /proteger 01d9-AB", 22).Mark), u"01d9-AB");
    EXPECT_EQ(std::u16string(ParseCommand(u"/msi /proteger", 14).Mark), u"");
    EXPECT_TRUE(IsMark(u"01d9a3f2-0000-1234-abcdef"));
    EXPECT_TRUE(IsMark(u"A"));
    for (const char16_t* bad :
         {u"", u"0x12", u"12 34", u"..\\x", u"1234567890123456789012345678901234567890123456789"})
        EXPECT_FALSE(IsMark(bad));
}

// /todos requires all twelve; without a module or /todos, none is required
// and all twelve are reported.
TEST(Command, TheReportTakesTheModulesAStationMustHave) {
    const struct {
        std::u16string Tail;
        uint16_t Required;
    } cases[] = {
        {u"/verificar", 0},
        {u"/verificar /todos", 0xFFF},
        {u"/verificar /TODOS /protegida", 0xFFF},
        {u"/verificar Obrusk Tavrelin", 0x3},
    };
    static_assert(kModuleCount == 12);
    for (const auto& c : cases) {
        const Command command = ParseCommand(c.Tail.data(), c.Tail.size());
        EXPECT_EQ(static_cast<int>(command.Action), static_cast<int>(Verb::Report));
        EXPECT_EQ(command.Required, c.Required);
    }
    const std::u16string both = u"/verificar /todos Tavrelin";
    EXPECT_EQ(static_cast<int>(ParseCommand(both.data(), both.size()).Action), static_cast<int>(Verb::Usage));
}

}  // namespace
