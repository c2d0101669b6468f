#!/usr/bin/env bash
# Builds the win32 preset, the shipped 32-bit programs, for the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-build-deps.sh
werror=OFF; [ "${CI:-}" = true ] && werror=ON
cmake --preset win32 -DLAUNCHERS_WERROR="$werror" >/dev/null
cmake --build --preset win32 -j "$(nproc)"
