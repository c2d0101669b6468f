#!/usr/bin/env bash
# Runs every test: installs what is missing, builds, then runs the native unit
# tests, checks that a second build gives the same bytes and, under Wine on a
# virtual display, runs the Windows tests and the end-to-end runs of the real
# launchers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-test-deps.sh
scripts/build.sh
ctest --preset native
# A short fuzzing run of the path file's byte rules (clang, ASan, UBSan).
werror=OFF; [ "${CI:-}" = true ] && werror=ON
cmake --preset fuzz -DLAUNCHERS_WERROR="$werror" >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
ctest --preset fuzz
scripts/check-reproducible.sh
# The Windows tests run the shipped 32-bit programs where this machine runs
# 32-bit code, and the Win32 file tests also at the twins' pointer size;
# elsewhere everything runs on the x86_64 twins (the reason is printed).
preset=$(scripts/windows-test-preset.sh)
echo "Windows tests: the $preset preset"
if [ "$preset" = win32 ]; then
  scripts/with-wine.sh bash -c 'ctest --preset win32 && ctest --preset win64 -L files'
else
  scripts/with-wine.sh ctest --preset win64
fi
# The administrators' MSI: signed with a throwaway certificate, then installed under Wine.
tests/msi/sign_test.sh; tests/msi/install_test.sh
