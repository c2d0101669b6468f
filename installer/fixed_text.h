// Text appended into a fixed buffer, always NUL-terminated; what does not fit
// is cut. For the one line GravaCaminho prints and the installer check's
// message: wide text on Windows, UTF-16 in the platform-free code that says
// GravaCaminho's lines. `Derived` gets the appends back, so that it can add
// its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_string.h"

template <typename Derived, size_t Capacity, typename Char = wchar_t>
class FixedText {
public:
    Derived& operator<<(const Char* text) {
        while (*text && length_ + 1 < Capacity) text_[length_++] = *text++;
        text_[length_] = Char{};
        return static_cast<Derived&>(*this);
    }
    // The platform-free code's UTF-16 is the system's wide text, and the reverse.
    template <typename Other>
    requires(sizeof(Other) == sizeof(Char) && !__is_same(Other, Char) && !__is_same(Other, char)) Derived&
    operator<<(const Other* text) {
        return *this << reinterpret_cast<const Char*>(text);
    }
    Derived& Decimal(uint32_t number) {
        char digits[kMaxDecimalDigits];
        const char* end = WriteDecimal(digits, number);
        Char text[kMaxDecimalDigits + 1] = {};
        for (size_t i = 0; digits + i != end; ++i) text[i] = static_cast<Char>(digits[i]);
        return *this << text;
    }

    const Char* Get() const { return text_; }
    size_t Length() const { return length_; }
    bool Empty() const { return length_ == 0; }

private:
    Char text_[Capacity] = {};
    size_t length_ = 0;
};
