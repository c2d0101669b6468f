// Small owners for Win32 handles. Each knows which value means "none".
#pragma once

#include <windows.h>

// A kernel handle. Win32 uses both NULL and INVALID_HANDLE_VALUE for "none",
// depending on the call, so both count as empty.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    bool Valid() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    // Closes now and says whether the close succeeded.
    bool Reset(HANDLE handle = nullptr) {
        bool closed = true;
        if (Valid()) closed = CloseHandle(handle_) != FALSE;
        handle_ = handle;
        return closed;
    }

private:
    HANDLE handle_ = nullptr;
};

// A search started by FindFirstFileA.
class UniqueFind {
public:
    explicit UniqueFind(HANDLE handle) : handle_(handle) {}
    ~UniqueFind() {
        if (Valid()) FindClose(handle_);
    }
    UniqueFind(const UniqueFind&) = delete;
    UniqueFind& operator=(const UniqueFind&) = delete;

    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// A GDI object this program created.
template <typename T>
class UniqueGdi {
public:
    explicit UniqueGdi(T object) : object_(object) {}
    ~UniqueGdi() {
        if (object_) DeleteObject(object_);
    }
    UniqueGdi(const UniqueGdi&) = delete;
    UniqueGdi& operator=(const UniqueGdi&) = delete;

    T Get() const { return object_; }

private:
    T object_;
};

// A device context obtained with GetDC.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};
