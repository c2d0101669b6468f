#!/usr/bin/env bash
# Makes dist/zandolir-launchers-<version>.zip: the twelve 32-bit programs and
# the installer's guide, LEIA-ME.txt. Builds the win32 preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-build-deps.sh
werror=OFF; [ "${CI:-}" = true ] && werror=ON
cmake --preset win32 -DLAUNCHERS_WERROR="$werror" >/dev/null
cmake --build --preset win32 -j "$(nproc)"
python3 scripts/package.py --build build/win32 "$@"
