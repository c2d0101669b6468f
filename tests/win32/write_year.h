// A file's last-write time set to a chosen year, for the file test that turns
// away times a DOS date cannot hold. Used by the Win32 and end-to-end tests.
#pragma once

#include <windows.h>

#include <string>

#include "shell/handles.h"

// Mid-year of `year`, in UTC; false when it could not be set.
inline bool SetWriteYear(const std::string& path, WORD year) {
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = 6;
    time.wDay = 15;
    time.wHour = 12;
    FILETIME fileTime;
    if (!SystemTimeToFileTime(&time, &fileTime)) return false;
    UniqueFile file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid() && SetFileTime(file.Get(), nullptr, nullptr, &fileTime);
}
