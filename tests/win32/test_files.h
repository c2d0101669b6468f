// What the Win32 and end-to-end tests both do with files.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/handles.h"

// Sets a file's last-write time to mid-year of `year`, in UTC, for the file
// test that turns away times a DOS date cannot hold; false when it could not.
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

// The names in a folder, sorted; none when it is no folder.
inline std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    UniqueFind search(FindFirstFileA((folder + "\\*").c_str(), &entry));
    if (!search.Valid()) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search.Get(), &entry));
    std::sort(names.begin(), names.end());
    return names;
}
