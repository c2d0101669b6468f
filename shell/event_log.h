// The Application log on the Win32 side: what shell::LogEvent does, for
// programs that keep their text in UTF-16 (GravaCaminho).
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/shell.h"

namespace shell {

// The source of every event; the MSI registers it under this name.
inline constexpr wchar_t kEventSource[] = L"Inicializadores Zandolir";

// LogEvent with the inserts in UTF-16.
void LogEventWide(EventType type, uint32_t id, const wchar_t* const* inserts, size_t count);

}  // namespace shell
