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

// A file's bytes, all of them; "<missing>" when it cannot be opened.
inline std::string ReadWhole(const std::string& path) {
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) return "<missing>";
    std::string bytes;
    char piece[4096];
    DWORD got = 0;
    while (ReadFile(file.Get(), piece, sizeof piece, &got, nullptr) && got) bytes.append(piece, got);
    return bytes;
}

// Replaces a file's bytes, read-only or not; false when it could not.
inline bool WriteWhole(const std::string& path, const std::string& bytes) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    UniqueFile file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file.Valid() &&
           WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}
