// Putting text on the clipboard.
#pragma once

#include <windows.h>

#include "base/byte_string.h"

namespace shell {

// Puts `text` on the clipboard as CF_TEXT, on behalf of `owner`; false when
// the clipboard kept what it had.
bool CopyToClipboard(HWND owner, const ByteString& text);

}  // namespace shell
