#include "shell/say.h"

#include <windows.h>

#include "base/fixed_text.h"

namespace shell {

const wchar_t* SystemText(uint32_t code, wchar_t (&message)[512]) {
    message[0] = L'\0';
    if (!code) return message;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  0, message, sizeof message / sizeof message[0], nullptr);
    while (length && (message[length - 1] == L'\r' || message[length - 1] == L'\n' ||
                      message[length - 1] == L' ' || message[length - 1] == L'.'))
        --length;
    message[length] = L'\0';
    return message;
}

namespace {

// The longest line printed, its line end included; the rest is cut.
constexpr size_t kLongestLine = 2048;
class Line : public FixedText<Line, kLongestLine> {};

}  // namespace

void PrintLine(bool toOutput, const wchar_t* text, Encoding encoding) {
    Line line;
    line << text << L"\r\n";
    HANDLE out = GetStdHandle(toOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!out || out == INVALID_HANDLE_VALUE) return;  // started without a console: nobody to tell
    DWORD mode, written;  // the calls' own answers: nothing to start from
    // A line that cannot be written has nobody left to be told about it.
    if (GetConsoleMode(out, &mode)) {
        (void)WriteConsoleW(out, line.Get(), static_cast<DWORD>(line.Length()), &written, nullptr);
        return;
    }
    // Room for UTF-8's three bytes a character, after its mark (EF BB BF,
    // stored as one word; the line's first byte takes its fourth).
    char bytes[3 + kLongestLine * 3];
    const uint32_t utf8Mark = 0xBFBBEF;
    CopyMemory(bytes, &utf8Mark, sizeof utf8Mark);
    const int mark = encoding == Encoding::Utf8Marked ? 3 : 0;
    UINT codePage = encoding != Encoding::Console ? CP_UTF8 : GetConsoleOutputCP();
    if (!codePage) codePage = CP_OEMCP;
    const int count = WideCharToMultiByte(codePage, 0, line.Get(), static_cast<int>(line.Length()),
                                          bytes + mark, kLongestLine * 3, nullptr, nullptr);
    if (count > 0)
        (void)WriteFile(out, bytes, static_cast<DWORD>(count + mark), &written, nullptr);  // as above
}

}  // namespace shell
