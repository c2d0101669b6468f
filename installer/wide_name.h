// The names GravaCaminho's acts open: ASCII or code page 1252 text (a
// profile's path file, c:\zandolir), widened for the wide calls and the
// results, and a path file's name without its folder.
#pragma once

#include <windows.h>

struct Wide {
    explicit Wide(const char* text) {
        if (!MultiByteToWideChar(1252, 0, text, -1, value, MAX_PATH)) value[0] = L'\0';
    }
    wchar_t value[MAX_PATH];
};

// CaminhoTavrelin.txt, of c:\zandolir\CaminhoTavrelin.txt.
inline const wchar_t* BareName(const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* at = path; *at; ++at)
        if (*at == L'\\') name = at + 1;
    return name;
}
