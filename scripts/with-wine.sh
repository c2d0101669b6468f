#!/usr/bin/env bash
# Runs a command inside a Wine session of its own: a private X display, a
# prefix under build/wine (made once, kept between runs) and a persistent
# wineserver. Usage: scripts/with-wine.sh COMMAND [ARG...]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
wine=/usr/lib/wine/wine64

export WINEPREFIX=${WINEPREFIX:-$top/build/wine/prefix}
# Quiet unless the caller asks for more (scripts/soak.sh does).
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# ANSI code page 1252 and UTF-8 Unix names, whatever the machine's locale.
export LC_ALL=C.UTF-8
export TZ=UTC

xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and tells it on a pipe.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 display_number <&"$display_fd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display_number
export WITH_WINE_XVFB_PID=$xvfb_pid  # for scripts that look at the display's clients

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  # Debian's Wine does not find the fonts of fonts-wine on its own.
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
fi

# A prefix made before 32-bit Wine was installed has no 32-bit system files, and
# every 32-bit program would fail to load kernel32.dll: bring it up to date.
if [ -d "$WINEPREFIX/drive_c/windows/syswow64" ] && [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ] &&
  [ "$("$top/scripts/windows-test-preset.sh" 2>/dev/null)" = win32 ]; then
  echo "with-wine: the prefix predates 32-bit Wine; updating it" >&2
  rm -f "$WINEPREFIX/.update-timestamp"
  "$wine" wineboot -u </dev/null >/dev/null 2>&1
  wineserver -w
fi

# The first Wine process must not hold our stdout: its helpers live on.
wineserver -p </dev/null >/dev/null 2>&1
# No window manager here: unmanaged windows hide and close at once.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f </dev/null >/dev/null 2>&1

"$@"
