#!/usr/bin/env bash
# Makes dist/inicializadores-zandolir-<version>.msi, the administrators'
# installer, beside the zip, and validates it (scripts/validate_msi.py). Builds
# the win32 preset first. With a certificate, signs the programs inside and the
# package (scripts/sign.sh):
#
#   scripts/package-msi.sh [--sign-cert CERT.pem --sign-key KEY.pem
#                           [--sign-pass FILE] [--timestamp URL]]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-shipped.sh
# Its last line names the package (signing prints before it).
package=$(python3 scripts/package_msi.py --build build/win32 "$@" | tail -n 1)
# What Windows Installer's validation would find, before anyone deploys it.
python3 scripts/validate_msi.py "$package" >&2
echo "$package"
