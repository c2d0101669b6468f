#!/usr/bin/env bash
# Installs what building the launchers needs, when it is missing (Debian 12),
# and what packaging them needs: wixl and msitools make the MSI, faketime
# keeps it reproducible, osslsigncode and openssl sign it.
set -euo pipefail
exec "$(dirname "$0")/install-packages.sh" \
  cmake make g++ python3 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest \
  wixl msitools faketime osslsigncode openssl
