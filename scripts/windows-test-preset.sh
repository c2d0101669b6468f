#!/usr/bin/env bash
# Prints the preset whose Windows tests this machine can run: win32, the
# shipped 32-bit programs, where Wine can run 32-bit code; otherwise win64,
# their x86_64 twins, with the reason on stderr. 32-bit Wine needs both the
# wine32 package and a kernel that runs 32-bit programs (some hosts switch
# IA-32 emulation off; exec then fails with "Exec format error").
set -uo pipefail
loader=/usr/lib/wine/wine
if [ ! -x "$loader" ]; then
  echo "32-bit Wine (wine32) is not installed: the Windows tests run the x86_64 twins" >&2
  echo win64
elif ! reason=$("$loader" --version 2>&1 >/dev/null); then
  echo "this machine does not run 32-bit programs (${reason##*: }): the Windows tests run the x86_64 twins" >&2
  echo win64
else
  echo win32
fi
