#!/usr/bin/env bash
# Installs what the tests need, when it is missing (Debian 12): Wine (64-bit
# only), its fonts, a virtual X display, the tools the screenshots use, and
# clang with libFuzzer and the sanitizers for the fuzzing build.
set -euo pipefail
"$(dirname "$0")/install-build-deps.sh"
exec "$(dirname "$0")/install-packages.sh" \
  wine wine64 fonts-wine xvfb xauth x11-utils imagemagick clang-14 libclang-rt-14-dev
