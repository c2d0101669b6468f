#include "base/byte_string.h"

#include <cstdlib>
#include <cstring>

ByteString::~ByteString() { std::free(data_); }

ByteString::ByteString(ByteString&& other) noexcept
    : data_(other.data_), length_(other.length_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.length_ = other.capacity_ = 0;
}

ByteString& ByteString::operator=(ByteString&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        length_ = other.length_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.length_ = other.capacity_ = 0;
    }
    return *this;
}

bool ByteString::Reserve(size_t capacity) {
    if (capacity <= capacity_) return true;
    size_t grown = capacity_ < 64 ? 64 : capacity_ * 2;
    if (grown < capacity) grown = capacity;
    char* bigger = static_cast<char*>(std::realloc(data_, grown));
    if (!bigger) return false;
    data_ = bigger;
    capacity_ = grown;
    return true;
}

bool ByteString::Append(const char* bytes, size_t count) {
    if (count > SIZE_MAX - length_ - 1 || !Reserve(length_ + count + 1)) return false;
    if (count) std::memcpy(data_ + length_, bytes, count);
    length_ += count;
    data_[length_] = '\0';
    return true;
}

bool ByteString::Append(const char* text) { return Append(text, std::strlen(text)); }

bool ByteString::AppendRepeated(char byte, size_t count) {
    if (count > SIZE_MAX - length_ - 1 || !Reserve(length_ + count + 1)) return false;
    std::memset(data_ + length_, byte, count);
    length_ += count;
    data_[length_] = '\0';
    return true;
}

bool ByteString::AppendDecimal(uint32_t value) {
    char digits[kMaxDecimalDigits];
    return Append(digits, static_cast<size_t>(WriteDecimal(digits, value) - digits));
}

char* WriteDecimal(char* out, uint32_t value) {
    char digits[kMaxDecimalDigits];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (count) *out++ = digits[--count];
    return out;
}
