#!/usr/bin/env bash
# Prints how this machine runs 32-bit Windows programs under Wine, one word:
#   native    the kernel runs the 32-bit Wine loader itself;
#   emulated  it runs through a registered i386 handler (qemu-user: see
#             scripts/install-test-deps.sh), correct but with times that say
#             nothing about Windows;
#   none      not at all (the reason on stderr).
set -uo pipefail
loader=/usr/lib/wine/wine
if [ ! -x "$loader" ]; then
  echo "32-bit Wine (wine32) is not installed" >&2
  echo none
  exit 0
fi
if ! reason=$("$loader" --version 2>&1 >/dev/null); then
  echo "this machine does not run 32-bit programs (${reason##*: })" >&2
  echo none
  exit 0
fi
# An enabled binfmt handler for i386 ELF programs: the kernel hands them on.
for handler in /proc/sys/fs/binfmt_misc/*; do
  if [ -f "$handler" ] && grep -qx enabled "$handler" 2>/dev/null &&
    grep -q '^magic 7f454c4601010100000000000000000002000300' "$handler"; then
    echo "32-bit code runs through $(sed -n 's/^interpreter //p' "$handler")" >&2
    echo emulated
    exit 0
  fi
done
echo native
