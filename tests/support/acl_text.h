// Security identifiers and access lists as text, for the tests that check
// what the lock of c:\zandolir sets.
#pragma once

#include <windows.h>
// clang-format off: the security headers need windows.h first.
#include <sddl.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

#include "shell/handles.h"

// "S-1-5-32-544", or "?" when there is no SID or it cannot be converted.
inline std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!sid || !ConvertSidToStringSidA(sid, &text)) return "?";
    UniqueLocal owner(text);
    return text;
}

// One line an entry: "allow S-1-5-32-544 0x001f01ff flags 0x03"; "no-dacl"
// for a missing list, which gives everyone every right.
inline std::vector<std::string> AclEntries(PACL dacl) {
    if (!dacl) return {"no-dacl"};
    std::vector<std::string> entries;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            entries.push_back("unreadable");
            continue;
        }
        auto* header = static_cast<ACE_HEADER*>(entry);
        char text[64];
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE) {
            std::snprintf(text, sizeof text, "ace type %u", header->AceType);
            entries.push_back(text);
            continue;
        }
        // Allowed and denied entries share one layout.
        auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        std::snprintf(text, sizeof text, " 0x%08lx flags 0x%02x", static_cast<unsigned long>(ace->Mask),
                      header->AceFlags);
        entries.push_back((header->AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow " : "deny ") +
                          SidText(&ace->SidStart) + text);
    }
    return entries;
}
