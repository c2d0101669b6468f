#!/usr/bin/env bash
# Builds everything: the shipped 32-bit launchers (build/win32/bin), their
# 64-bit twins with the Windows tests (build/win64/bin) and the native tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-build-deps.sh
werror=OFF; [ "${CI:-}" = true ] && werror=ON
for preset in native win32 win64; do
  cmake --preset "$preset" -DLAUNCHERS_WERROR="$werror" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
done
