#!/usr/bin/env bash
# Prints the preset whose Windows tests this machine can run, and on stderr
# how: win32, the shipped 32-bit programs, where Wine runs 32-bit code,
# natively or through qemu-user (scripts/install-test-deps.sh registers it
# where the kernel runs no i386 program); otherwise win64, their x86_64
# twins, with the reason.
set -uo pipefail
loader=/usr/lib/wine/wine
if [ ! -x "$loader" ]; then
  echo "32-bit Wine (wine32) is not installed: the Windows tests run the x86_64 twins" >&2
  echo win64
elif ! reason=$("$loader" --version 2>&1 >/dev/null); then
  echo "this machine does not run 32-bit programs (${reason##*: }): the Windows tests run the x86_64 twins" >&2
  echo win64
else
  route=natively
  # An enabled binfmt handler for i386 ELF programs means the kernel does not run them itself.
  for handler in /proc/sys/fs/binfmt_misc/*; do
    [ -f "$handler" ] && grep -qx enabled "$handler" 2>/dev/null &&
      grep -q '^magic 7f454c4601010100000000000000000002000300' "$handler" &&
      route="through $(sed -n 's/^interpreter //p' "$handler") (this kernel runs no i386 program)"
  done
  echo "the Windows tests run the shipped 32-bit programs, their 32-bit code $route" >&2
  echo win32
fi
