#!/usr/bin/env bash
# Installs what the tests need, when it is missing (Debian 12): Wine, 64-bit
# and 32-bit (wine32 from the i386 architecture, added when missing), its
# fonts, a virtual X display, the tools the screenshots use, FUSE for the test
# file server, and clang with libFuzzer and the sanitizers for the fuzzing
# build.
#
# The shipped programs are 32-bit, so the tests need 32-bit Wine. Some hosts
# switch the kernel's IA-32 emulation off: no i386 program runs there, and the
# same hosts refuse 32-bit code segments, so no WoW64 Wine helps either. There
# qemu-user (10, from bookworm-backports: bookworm's own 7.2 takes a minute
# for a hello) is registered as the kernel's handler for i386 programs, and
# Debian's own wine32 runs through it. That registration is machine-wide and
# lasts until a reboot, so it is made only where an i386 program fails, and
# only once.
set -euo pipefail
here=$(dirname "$0")
"$here/install-build-deps.sh"
sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo

# The mirror of the bookworm suite that apt already uses: no host is written here.
bookworm_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN{RS=""} /Suites:[^\n]*bookworm([ \n]|$)/ { if (match($0, /URIs: *[^ \n]+/)) { split(substr($0, RSTART, RLENGTH), u, / +/); print u[2]; exit } }' "$file"
  done
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" && $3 == "bookworm" { print $2 }' || true
}

register_qemu_i386() {
  local binfmt=/proc/sys/fs/binfmt_misc
  if [ ! -x /usr/bin/qemu-i386-static ] ||
    ! dpkg --compare-versions "$(dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null || echo 0)" ge 1:10; then
    local mirror
    mirror=$(bookworm_mirror | head -n 1)
    [ -n "$mirror" ] || { echo "no bookworm mirror in the apt sources: cannot add bookworm-backports" >&2; exit 1; }
    local list=/etc/apt/sources.list.d/zandolir-backports.list
    [ -f "$list" ] || echo "deb $mirror bookworm-backports main" | $sudo tee "$list" >/dev/null
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      -t bookworm-backports qemu-user-static
  fi
  mountpoint -q "$binfmt" || $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
  # The magic and mask of an ELF32 i386 executable, as Debian's qemu-user-binfmt has them;
  # the kernel reads the \x escapes itself (a NUL written as a byte would cut the magic short).
  if [ ! -e "$binfmt/qemu-i386" ]; then
    printf '%s\n' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' |
      $sudo tee "$binfmt/register" >/dev/null
  fi
  "$here/i386-probe.sh" >/dev/null || { echo "i386 programs still do not run through qemu-user" >&2; exit 1; }
}

if ! reason=$("$here/i386-probe.sh"); then
  echo "this machine does not run i386 programs ($reason): registering qemu-user as their handler" >&2
  register_qemu_i386
fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  # wine32:i386 is then missing, so the install below updates the package lists.
  $sudo dpkg --add-architecture i386
fi
"$here/install-packages.sh" \
  wine wine64 wine32:i386 fonts-wine xvfb xauth x11-utils imagemagick clang-14 libclang-rt-14-dev \
  fuse3 python3-fusepy
