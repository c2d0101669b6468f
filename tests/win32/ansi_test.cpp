// The shell's conversion of Unicode names to the ANSI code page (1252 here).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "shell/ansi.h"

namespace {

std::string Converted(const wchar_t* name, bool& fits) {
    ByteString ansi;
    EXPECT_TRUE(ansi.Append("kept:"));
    fits = shell::ToAnsi(name, ansi);
    return std::string(ansi.CStr(), ansi.Length());
}

TEST(ToAnsi, HoldsNamesTheCodePageCanHoldByteForByte) {
    ASSERT_EQ(GetACP(), 1252u);
    bool fits = false;
    EXPECT_EQ(Converted(L"C:\\M\x00F3"
                        L"dulo \x00E7\x00E3\x00FF.exe",
                        fits),
              "kept:C:\\M\xF3"
              "dulo \xE7\xE3\xFF.exe");
    EXPECT_TRUE(fits);
}

TEST(ToAnsi, RefusesLettersTheCodePageLacksInsteadOfGuessing) {
    struct Case {
        const char* Name;
        const wchar_t* Wide;
    } cases[] = {
        {"Cyrillic, which would come back as ?", L"C:\\\x041F\x0440\x043E\x0433.exe"},
        {"a-macron, which best fit would turn into a", L"C:\\\x0101.exe"},
        {"CJK", L"C:\\\x65E5\x672C.exe"},
    };
    for (const Case& c : cases) {
        bool fits = true;
        EXPECT_EQ(Converted(c.Wide, fits), "kept:") << c.Name << ": left unchanged";
        EXPECT_FALSE(fits) << c.Name;
    }
}

TEST(WideText, KeepsTheNulsOfAFilterList) {
    const char list[] = "Executavel (*.exe)\0*.exe\0";
    shell::WideText wide;
    ASSERT_TRUE(wide.FromAnsi(list, sizeof list));
    EXPECT_EQ(std::wstring(wide.Get(), sizeof list),
              std::wstring(L"Executavel (*.exe)\0*.exe\0\0", sizeof list));
}

}  // namespace
