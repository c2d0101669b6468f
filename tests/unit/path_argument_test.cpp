// What GravaCaminho and the installer's check make of the path given for a
// module: the rows are command tails as an administrator or the MSI types
// them after the program's name.
#include <gtest/gtest.h>

#include <string>

#include "installer/path_argument.h"

namespace {

struct Case {
    const char* Name;
    std::u16string Tail;  // after the program's name
    PathVerdict Verdict;
    std::string Bytes;  // what the path file gets, in code page 1252, when accepted
};

TEST(PathArgument, RefusesWhatALauncherCouldNeverStart) {
    const std::u16string longest(kLongestStartablePath - 3, u'a');
    const Case cases[] = {
        {"quoted path, a blank after the quotes", u"Tavrelin \"C:\\a b\\x.exe\" ", PathVerdict::Accepted,
         "C:\\a b\\x.exe"},
        {"tabs and blanks after the quotes", u"Tavrelin \"C:\\x.exe\"\t \t", PathVerdict::Accepted,
         "C:\\x.exe"},
        {"unquoted path with a blank in it", u"Tavrelin C:\\a b\\x.exe", PathVerdict::Accepted,
         "C:\\a b\\x.exe"},
        {"blanks inside the quotes are kept", u"Tavrelin \" C:\\x.exe \"", PathVerdict::Accepted,
         " C:\\x.exe "},
        {"empty quotes", u"Tavrelin \"\"", PathVerdict::Blank, ""},
        {"only blanks in quotes", u"Tavrelin \"  \"", PathVerdict::Blank, ""},
        {"no path at all", u"Tavrelin", PathVerdict::Blank, ""},
        {"only blanks after the module", u"Tavrelin   ", PathVerdict::Blank, ""},
        {"quote not closed", u"Tavrelin \"C:\\x.exe", PathVerdict::UnbalancedQuotes, ""},
        {"quote not opened", u"Tavrelin C:\\x.exe\"", PathVerdict::UnbalancedQuotes, ""},
        {"a lone quote", u"Tavrelin \"", PathVerdict::UnbalancedQuotes, ""},
        {"a quote inside an unquoted path", u"Tavrelin C:\\a\"b.exe", PathVerdict::UnbalancedQuotes, ""},
        {"two quoted paths", u"Tavrelin \"C:\\a\" \"C:\\b\"", PathVerdict::EmbeddedQuotes, ""},
        {"a line end inside", u"Tavrelin \"C:\\a.exe\r\nC:\\b.exe\"", PathVerdict::ControlCharacter, ""},
        {"a tab inside", u"Tavrelin \"C:\\a\tb.exe\"", PathVerdict::ControlCharacter, ""},
        {"a C1 control character", u"Tavrelin C:\\a\u0085.exe", PathVerdict::ControlCharacter, ""},
        {"a wildcard", u"Tavrelin C:\\Tav*.exe", PathVerdict::ForbiddenCharacter, ""},
        {"a pipe", u"Tavrelin C:\\a|b.exe", PathVerdict::ForbiddenCharacter, ""},
        {"accents of code page 1252", u"Tavrelin \"\\\\servidor\\Aplicações\\Grunvadel.exe\"",
         PathVerdict::Accepted,
         "\\\\servidor\\Aplica\xE7\xF5"
         "es\\Grunvadel.exe"},
        {"the euro sign, byte 0x80", u"Tavrelin C:\\\u20AC.exe", PathVerdict::Accepted, "C:\\\x80.exe"},
        {"Cyrillic", u"Tavrelin C:\\Программа\\x.exe", PathVerdict::NotInCodePage, ""},
        {"259 characters", u"Tavrelin \"C:\\" + longest + u"\"", PathVerdict::Accepted,
         "C:\\" + std::string(kLongestStartablePath - 3, 'a')},
        {"260 characters", u"Tavrelin \"C:\\" + longest + u"a\"", PathVerdict::TooLong, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CommandTail tail = SplitCommandTail(c.Tail.data(), c.Tail.size());
        EXPECT_EQ(std::u16string(tail.Word, tail.WordLength), u"Tavrelin");
        PathArgument path = ParsePathArgument(tail.Rest, tail.RestLength);
        EXPECT_EQ(path.Verdict, c.Verdict);
        if (c.Verdict == PathVerdict::Accepted) {
            EXPECT_EQ(std::string(path.Bytes, path.Length), c.Bytes);
            EXPECT_EQ(path.Bytes[path.Length], '\0');
        } else {
            EXPECT_NE(std::u16string(PathRefusal(c.Verdict)), u"");
        }
    }
}

// Every byte that code page 1252 defines comes back from its character; the
// five it leaves undefined have none.
TEST(PathArgument, CodePage1252BothWays) {
    const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                               0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (unsigned byte = 0; byte < 256; ++byte) {
        char16_t character = byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : static_cast<char16_t>(byte);
        if (!character && byte) continue;
        char got = 0;
        ASSERT_TRUE(ToCodePage1252(character, got)) << byte;
        EXPECT_EQ(static_cast<unsigned char>(got), byte);
    }
    char unused = 0;
    EXPECT_FALSE(ToCodePage1252(0x0416, unused));  // Cyrillic Zhe
    EXPECT_FALSE(ToCodePage1252(0xD800, unused));  // half of a surrogate pair
}

}  // namespace
