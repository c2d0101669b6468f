#!/usr/bin/env bash
# Installs what building the launchers needs, when it is missing (Debian 12).
set -euo pipefail
packages=(cmake make g++ python3 g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-posix googletest)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
