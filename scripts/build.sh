#!/usr/bin/env bash
# Builds everything: the shipped 32-bit launchers with their Windows tests
# (build/win32/bin), their x86_64 twins with the same tests (build/win64/bin)
# and the native tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-build-deps.sh
werror=OFF; [ "${CI:-}" = true ] && werror=ON
for preset in native win32 win64; do
  cmake --preset "$preset" -DLAUNCHERS_WERROR="$werror" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
done
