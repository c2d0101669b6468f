// Wide text appended into a fixed buffer, always NUL-terminated; what does not
// fit is cut. For the one line GravaCaminho prints and the installer check's
// message. `Derived` gets the appends back, so that it can add its own.
#pragma once

#include <cstddef>

template <typename Derived, size_t Capacity>
class FixedText {
public:
    Derived& operator<<(const wchar_t* text) {
        while (*text && length_ + 1 < Capacity) text_[length_++] = *text++;
        text_[length_] = L'\0';
        return static_cast<Derived&>(*this);
    }
    // The platform-free code's UTF-16 is the system's wide text.
    Derived& operator<<(const char16_t* text) {
        static_assert(sizeof(wchar_t) == sizeof(char16_t));
        return *this << reinterpret_cast<const wchar_t*>(text);
    }

    const wchar_t* Get() const { return text_; }
    size_t Length() const { return length_; }
    bool Empty() const { return length_ == 0; }

private:
    wchar_t text_[Capacity] = {};
    size_t length_ = 0;
};
