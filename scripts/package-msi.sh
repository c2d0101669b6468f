#!/usr/bin/env bash
# Makes dist/inicializadores-zandolir-<version>.msi, the administrators'
# installer, beside the zip. Builds the win32 preset first. With a
# certificate, signs the programs inside and the package (scripts/sign.sh):
#
#   scripts/package-msi.sh [--sign-cert CERT.pem --sign-key KEY.pem
#                           [--sign-pass FILE] [--timestamp URL]]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-shipped.sh
python3 scripts/package_msi.py --build build/win32 "$@"
