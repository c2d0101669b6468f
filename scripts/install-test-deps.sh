#!/usr/bin/env bash
# Installs what the tests need, when it is missing (Debian 12): Wine (64-bit
# only), its fonts, a virtual X display, the tools the screenshots use, and
# clang with libFuzzer and the sanitizers for the fuzzing build.
set -euo pipefail
"$(dirname "$0")/install-build-deps.sh"
packages=(wine wine64 fonts-wine xvfb xauth x11-utils imagemagick clang-14 libclang-rt-14-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
