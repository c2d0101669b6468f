// What makes one deliverable out of the common source; the values of the twelve
// are rows of profiles/profiles.def.
#pragma once

enum class Generation {
    Newer,  // window at the system's default pop-up position, file test by attributes
    Older,  // window at (396, 260), file test by search
};

struct Profile {
    const char* Deliverable;
    const char* PathFileName;
    const char* WarningFileName;
    const char* WarningProgramName;
    const char* FilterLabel;
    int ClientWidth;
    int ClientHeight;
    Generation PlatformGeneration;
};

// Where the older generation puts its window.
constexpr int kOlderWindowLeft = 396;
constexpr int kOlderWindowTop = 260;
