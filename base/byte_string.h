// What every layer builds its texts with: a growable byte string for the
// shipped programs, which link no C++ string runtime, and decimal numbers.
#pragma once

#include <cstddef>
#include <cstdint>

// Always NUL-terminated so that it can be handed to the ANSI API; the length
// counts every byte, so a NUL inside the text is kept.
class ByteString {
public:
    ByteString() = default;
    ~ByteString();
    ByteString(const ByteString&) = delete;
    ByteString& operator=(const ByteString&) = delete;
    ByteString(ByteString&& other) noexcept;
    ByteString& operator=(ByteString&& other) noexcept;

    // False only when memory ran out; the string is then unchanged.
    bool Append(const char* bytes, size_t count);
    bool Append(const char* text);
    bool Append(char byte) { return Append(&byte, 1); }
    bool AppendRepeated(char byte, size_t count);
    bool AppendDecimal(uint32_t value);
    void Clear() {
        length_ = 0;
        if (data_) data_[0] = '\0';
    }

    const char* CStr() const { return data_ ? data_ : ""; }
    size_t Length() const { return length_; }
    bool Empty() const { return length_ == 0; }

private:
    bool Reserve(size_t capacity);

    char* data_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0;
};

// The longest decimal a uint32_t takes.
inline constexpr size_t kMaxDecimalDigits = 10;
// Writes `value` in decimal at `out`, without a NUL; returns the end.
char* WriteDecimal(char* out, uint32_t value);
