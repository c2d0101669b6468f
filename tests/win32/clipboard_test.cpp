// The clipboard copy of the notice, with the system's memory calls as they
// are and with a lock that fails.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "shell/clipboard.h"

namespace {

// Points this program's import of `function` from `library` at `replacement`
// for as long as it lives: the shell's calls go through that import.
class ImportPatch {
public:
    ImportPatch(const char* library, const char* function, void* replacement) {
        auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
        auto* headers =
            reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports =
            headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name;
             ++dll) {
            if (lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), library) != 0) continue;
            auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
            auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
            for (; name->u1.AddressOfData; ++name, ++slot) {
                if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
                slot_ = &slot->u1.Function;
                original_ = *slot_;
                Set(reinterpret_cast<ULONG_PTR>(replacement));
                return;
            }
        }
    }
    ~ImportPatch() {
        if (slot_) Set(original_);
    }
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool Patched() const { return slot_ != nullptr; }
    template <typename Function>
    Function Original() const {
        return reinterpret_cast<Function>(original_);
    }

private:
    void Set(ULONG_PTR value) {
        DWORD protection;
        if (!VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection)) return;
        *slot_ = value;
        VirtualProtect(slot_, sizeof *slot_, protection, &protection);
    }

    decltype(IMAGE_THUNK_DATA::u1.Function)* slot_ = nullptr;
    decltype(IMAGE_THUNK_DATA::u1.Function) original_ = 0;
};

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
ImportPatch* g_free = nullptr;

LPVOID WINAPI FailingLock(HGLOBAL memory) {
    g_locked = memory;
    return nullptr;
}

HGLOBAL WINAPI RecordingFree(HGLOBAL memory) {
    g_freed = memory;
    return g_free->Original<HGLOBAL(WINAPI*)(HGLOBAL)>()(memory);
}

TEST(Clipboard, ABlockThatCannotBeLockedIsFreedAndNeverReachesTheClipboard) {
    ASSERT_TRUE(shell::CopyToClipboard(nullptr, Text("what was there")));
    const DWORD sequence = GetClipboardSequenceNumber();
    {
        ImportPatch lock("kernel32.dll", "GlobalLock", reinterpret_cast<void*>(FailingLock));
        ImportPatch free("kernel32.dll", "GlobalFree", reinterpret_cast<void*>(RecordingFree));
        ASSERT_TRUE(lock.Patched() && free.Patched()) << "the shell's imports were not found";
        g_free = &free;
        g_locked = g_freed = nullptr;
        EXPECT_FALSE(shell::CopyToClipboard(nullptr, Text("never seen")));
        g_free = nullptr;
    }
    ASSERT_NE(g_locked, nullptr) << "the lock was not tried";
    EXPECT_EQ(g_freed, g_locked) << "the block was not given back";
    EXPECT_EQ(GetClipboardSequenceNumber(), sequence) << "the clipboard was changed";
    EXPECT_EQ(ClipboardText(), "what was there");
}

}  // namespace
