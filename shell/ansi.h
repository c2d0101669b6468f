// Between the ANSI code page, in which the launcher keeps its texts and the
// module path, and the UTF-16 of the system's Unicode calls.
#pragma once

#include <windows.h>

#include <cstddef>

#include "base/byte_string.h"

namespace shell {

// A UTF-16 copy of ANSI text, on the heap.
class WideText {
public:
    WideText() = default;
    ~WideText();
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;

    // Converts `count` bytes (NULs included, so that a NUL-separated list
    // survives); false when the conversion failed or memory ran out.
    bool FromAnsi(const char* bytes, size_t count);
    const wchar_t* Get() const { return text_; }

private:
    wchar_t* text_ = nullptr;
};

// Appends a NUL-terminated name of at most MAX_PATH characters to `ansi`;
// false, with `ansi` unchanged, when the code page cannot hold every
// character exactly (no best-fit look-alikes, no "?").
bool ToAnsi(const wchar_t* name, ByteString& ansi);

}  // namespace shell
