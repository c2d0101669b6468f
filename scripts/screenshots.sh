#!/usr/bin/env bash
# Makes the README's pictures of what the user sees (docs/images/*.png): the
# real LaunchTavrelin under Wine on a virtual display, driven by screenshots.exe
# of the same build: the shipped 32-bit program where this machine runs 32-bit
# code, else its x86_64 twin. Run it after any change to what the user sees:
#
#   scripts/screenshots.sh
#
# It builds what is missing and runs itself inside scripts/with-wine.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

if [ -z "${SCREENSHOTS_IN_WINE:-}" ]; then
  scripts/install-test-deps.sh
  preset=$(scripts/windows-test-preset.sh)
  if [ -f "build/$preset/CMakeCache.txt" ]; then
    cmake --build --preset "$preset" -j 2 --target screenshots
  else
    scripts/build.sh
  fi
  SCREENSHOTS_IN_WINE=$preset exec scripts/with-wine.sh "$0" "$@"
fi

shots=$top/build/screenshots
rm -rf "$shots"
mkdir -p "$shots" docs/images
# The driver writes Windows names; / is Z:\ under Wine.
echo "screenshots of build/$SCREENSHOTS_IN_WINE/bin"
/usr/lib/wine/wine64 "build/$SCREENSHOTS_IN_WINE/bin/screenshots.exe" "Z:${shots//\//\\}"
for picture in "$shots"/*.ppm; do
  name=$(basename "$picture" .ppm)
  # No time stamps in the files, so that an unchanged picture is an unchanged file.
  convert "$picture" -strip -define png:exclude-chunks=date,time "docs/images/$name.png"
  echo "docs/images/$name.png"
done
