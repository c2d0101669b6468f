#!/usr/bin/env bash
# Makes dist/zandolir-launchers-<version>.zip: the twelve 32-bit programs and
# the installer's guide, LEIA-ME.txt. Builds the win32 preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-shipped.sh
python3 scripts/package.py --build build/win32 "$@"
