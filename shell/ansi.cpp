#include "shell/ansi.h"

#include <cstdlib>

namespace shell {

WideText::~WideText() { std::free(text_); }

bool WideText::FromAnsi(const char* bytes, size_t count) {
    int length = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), nullptr, 0);
    if (length <= 0) return false;
    auto* text = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * static_cast<size_t>(length)));
    if (!text) return false;
    if (MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), text, length) != length) {
        std::free(text);
        return false;
    }
    std::free(text_);
    text_ = text;
    return true;
}

bool ToAnsi(const wchar_t* name, ByteString& ansi) {
    // A double-byte code page may need two bytes for each character.
    char bytes[2 * MAX_PATH + 1];
    BOOL usedDefault = FALSE;
    // A UTF-8 code page holds every name, and takes neither the flag nor the
    // question whether a default character was used.
    bool utf8 = GetACP() == CP_UTF8;
    int length = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, name, -1, bytes, sizeof bytes,
                                     nullptr, utf8 ? nullptr : &usedDefault);
    if (length <= 0 || usedDefault) return false;
    return ansi.Append(bytes, static_cast<size_t>(length - 1));
}

}  // namespace shell
