// A growable byte string for the shipped programs, which link no C++ string
// runtime. Always NUL-terminated so that it can be handed to the ANSI API;
// the length counts every byte, so a NUL inside the text is kept.
#pragma once

#include <cstddef>
#include <cstdint>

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
