#!/usr/bin/env bash
# Prints the preset whose Windows tests this machine can run, and on stderr
# how: win32, the shipped 32-bit programs, wherever Wine runs 32-bit code,
# natively or emulated (scripts/wine32-route.sh); otherwise win64, their
# x86_64 twins, with the reason.
set -uo pipefail
route=$("$(dirname "$0")/wine32-route.sh" 2>/dev/null)
case "$route" in
  native) echo "the Windows tests run the shipped 32-bit programs, natively" >&2 ;;
  emulated)
    echo "the Windows tests run the shipped 32-bit programs, their 32-bit code through the i386 handler registered with the kernel (qemu-user)" >&2 ;;
  *)
    "$(dirname "$0")/wine32-route.sh" >/dev/null
    echo "so the Windows tests run the x86_64 twins" >&2
    echo win64
    exit 0 ;;
esac
echo win32
