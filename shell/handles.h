// Owners for Win32 handles, for the shipped programs and their tests alike.
#pragma once

#include <windows.h>

#include <cstdint>

// The code of a failed call, never 0: one that failed without saying why
// still fails.
inline DWORD Failure(DWORD code) { return code ? code : ERROR_GEN_FAILURE; }
// The last error of a failed call, never 0.
inline DWORD LastError() { return Failure(GetLastError()); }

// Owns one handle and gives it back with `Close` when it goes. `Empty` is the
// value that means "none" for the calls that make this kind of handle:
// INVALID_HANDLE_VALUE (-1) for files and searches, null for the others.
template <typename T, auto Close, intptr_t Empty = 0>
class Unique {
public:
    Unique() = default;
    explicit Unique(T handle) : handle_(handle) {}
    ~Unique() {
        // Nothing can be done about a failed close on the way out.
        if (Valid()) (void)Close(handle_);
    }
    Unique(Unique&& other) noexcept : handle_(other.handle_) { other.handle_ = None(); }
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    bool Valid() const { return handle_ != None(); }
    T Get() const { return handle_; }
    // Hands the handle over to the caller, who closes it from now on.
    T Release() {
        T handle = handle_;
        handle_ = None();
        return handle;
    }
    // Closes what it held, and holds `handle` from now on.
    void Reset(T handle = None()) {
        if (Valid()) (void)Close(handle_);
        handle_ = handle;
    }
    // Closes what it held, for a call that opens into the returned address:
    // `RegOpenKeyExW(..., key.Put())`.
    T* Put() {
        Reset();
        return &handle_;
    }

private:
    static T None() { return reinterpret_cast<T>(Empty); }

    T handle_ = None();
};

namespace handles_detail {
inline int ReleaseScreenDc(HDC dc) { return ReleaseDC(nullptr, dc); }
}  // namespace handles_detail

using UniqueHandle = Unique<HANDLE, CloseHandle>;    // processes, threads, events, jobs
using UniqueFile = Unique<HANDLE, CloseHandle, -1>;  // CreateFile
using UniqueFind = Unique<HANDLE, FindClose, -1>;    // FindFirstFile
template <typename T>
using UniqueGdi = Unique<T, DeleteObject>;                      // fonts, bitmaps, ...
using ScreenDc = Unique<HDC, handles_detail::ReleaseScreenDc>;  // GetDC(nullptr)
using MemoryDc = Unique<HDC, DeleteDC>;                         // CreateCompatibleDC
using UniqueLibrary = Unique<HMODULE, FreeLibrary>;
using UniqueLocal = Unique<HLOCAL, LocalFree>;  // LocalAlloc, and what security calls allocate
using UniqueHook = Unique<HHOOK, UnhookWindowsHookEx>;
using UniqueKey = Unique<HKEY, RegCloseKey>;  // RegCreateKeyEx, RegOpenKeyEx

// Selects `object` into `dc` for as long as it lives, then puts back what was
// there.
class ScopedSelectObject {
public:
    ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~ScopedSelectObject() {
        if (previous_) SelectObject(dc_, previous_);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};
