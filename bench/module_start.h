// What the benchmark's module and timer share: a named section that holds the
// performance counter at the module's first instruction of its own.
#pragma once

#include <windows.h>

inline constexpr char kModuleStartSection[] = "ZandolirBenchModuleStart";

struct ModuleStart {
    LONGLONG Counter;  // 0 until the module has begun
};
