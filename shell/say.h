// Where GravaCaminho's words go on Windows: lines to the standard handles,
// the system's own text for an error code. What the lines say is decided
// elsewhere (installer/said.h); the events go through shell/event_log.h.
#pragma once

#include <cstdint>

namespace shell {

// How a line is written where it does not go to a console: in the console's
// code page, which is what a cmd window shows and a script reading the
// output gets; or in UTF-8, which Notepad and Excel read a file in by its
// byte order mark, which the first line carries (Utf8Marked).
enum class Encoding { Console = 0, Utf8 = 1, Utf8Marked = 2 };

// `text` and a line end on the standard output (`toOutput`) or the standard
// error: to a console as Unicode; redirected, in `encoding`. Started without
// a console, nobody is told.
void PrintLine(bool toOutput, const wchar_t* text, Encoding encoding = Encoding::Console);

// The system's text for `code` (FormatMessage's), without its line end or
// its last full stop, into `room`; empty for 0.
const wchar_t* SystemText(uint32_t code, wchar_t (&room)[512]);

}  // namespace shell
