#include "shell/clipboard.h"

#include <cstring>

namespace shell {

bool CopyToClipboard(HWND owner, const ByteString& text) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.Length() + 1);
    if (!memory) return false;
    void* bytes = GlobalLock(memory);
    if (!bytes) {
        // Unfilled, the block must not reach the clipboard.
        GlobalFree(memory);
        return false;
    }
    std::memcpy(bytes, text.CStr(), text.Length() + 1);
    GlobalUnlock(memory);
    // Another program may hold the clipboard for a moment; wait a little for it.
    bool opened = false;
    for (int attempt = 0; attempt < 10 && !(opened = OpenClipboard(owner) != FALSE); ++attempt) Sleep(10);
    if (!opened) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    // The clipboard owns the memory once SetClipboardData has taken it.
    bool taken = SetClipboardData(CF_TEXT, memory) != nullptr;
    CloseClipboard();
    if (!taken) GlobalFree(memory);
    return taken;
}

}  // namespace shell
