#!/usr/bin/env bash
# Installs what building the launchers needs, when it is missing (Debian 12).
set -euo pipefail
exec "$(dirname "$0")/install-packages.sh" \
  cmake make g++ python3 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest
