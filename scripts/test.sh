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
scripts/check-reproducible.sh
scripts/with-wine.sh ctest --preset win64
