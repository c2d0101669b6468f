// The clipboard copy of the notice, with the system's memory calls as they
// are and with a lock that fails.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "shell/clipboard.h"
#include "tests/win32/import_patch.h"

namespace {

std::string ClipboardText() {
    std::string text = "<none>";
    if (!OpenClipboard(nullptr)) return "<busy>";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
            text = bytes;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

ByteString Text(const char* text) {
    ByteString bytes;
    EXPECT_TRUE(bytes.Append(text));
    return bytes;
}

TEST(Clipboard, TheTextIsPutThereAsCfText) {
    EXPECT_TRUE(shell::CopyToClipboard(nullptr, Text("Launchtavrelin\r\n\xC9 necess\xE1rio")));
    EXPECT_EQ(ClipboardText(), "Launchtavrelin\r\n\xC9 necess\xE1rio");
}

HGLOBAL g_locked = nullptr;
HGLOBAL g_freed = nullptr;
decltype(&GlobalFree) g_realFree = nullptr;

LPVOID WINAPI FailingLock(HGLOBAL memory) {
    g_locked = memory;
    return nullptr;
}

HGLOBAL WINAPI RecordingFree(HGLOBAL memory) {
    g_freed = memory;
    return g_realFree(memory);
}

TEST(Clipboard, ABlockThatCannotBeLockedIsFreedAndNeverReachesTheClipboard) {
    ASSERT_TRUE(shell::CopyToClipboard(nullptr, Text("what was there")));
    const DWORD sequence = GetClipboardSequenceNumber();
    {
        ImportPatch<decltype(&GlobalLock)> lock("kernel32.dll", "GlobalLock", &FailingLock);
        ImportPatch<decltype(&GlobalFree)> free("kernel32.dll", "GlobalFree", &RecordingFree);
        ASSERT_TRUE(lock.Placed() && free.Placed()) << "the shell's imports were not found";
        g_realFree = free.Real();
        g_locked = g_freed = nullptr;
        EXPECT_FALSE(shell::CopyToClipboard(nullptr, Text("never seen")));
    }
    ASSERT_NE(g_locked, nullptr) << "the lock was not tried";
    EXPECT_EQ(g_freed, g_locked) << "the block was not given back";
    EXPECT_EQ(GetClipboardSequenceNumber(), sequence) << "the clipboard was changed";
    EXPECT_EQ(ClipboardText(), "what was there");
}

}  // namespace
