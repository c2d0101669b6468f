#!/usr/bin/env bash
# Runs the small-disk end-to-end test with c:\zandolir on a tiny tmpfs that is
# full, so that a first run can create its path file but not write it.
# Needs root (for the mount) and the Wine session of scripts/with-wine.sh.
# Usage: tests/e2e/small-disk.sh E2E_DRIVER.exe
set -euo pipefail
driver=$1
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: mounting the small disk needs root"
  exit 77
fi
: "${WINEPREFIX:?run inside scripts/with-wine.sh}"
folder=$WINEPREFIX/drive_c/zandolir
disk=$(mktemp -d)
cleanup() {
  [ -L "$folder" ] && rm -f "$folder"
  mountpoint -q "$disk" && umount "$disk"
  rmdir "$disk"
}
trap cleanup EXIT
mount -t tmpfs -o size=64k,mode=0777 tmpfs "$disk"
# Full to the last page: a new, empty file fits, a byte more does not.
dd if=/dev/zero of="$disk/filler" bs=4096 status=none 2>/dev/null || true
rm -rf "$folder"
ln -s "$disk" "$folder"
ZANDOLIR_SMALL_DISK=1 "$(dirname "$0")/../../scripts/wine-run.sh" "$driver" --gtest_filter='SmallDisk.*'
