#!/usr/bin/env bash
# Installs what the tests need, when it is missing (Debian 12): Wine, 64-bit
# and 32-bit (wine32 from the i386 architecture, added when missing), its
# fonts, a virtual X display, the tools the screenshots use, and clang with
# libFuzzer and the sanitizers for the fuzzing build.
set -euo pipefail
"$(dirname "$0")/install-build-deps.sh"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  # wine32:i386 is then missing, so the install below updates the package lists.
  $sudo dpkg --add-architecture i386
fi
exec "$(dirname "$0")/install-packages.sh" \
  wine wine64 wine32:i386 fonts-wine xvfb xauth x11-utils imagemagick clang-14 libclang-rt-14-dev
