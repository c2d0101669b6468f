#!/usr/bin/env bash
# Builds the twelve programs of the win32 and win64 presets, and the installer's
# writer and check, once more, afresh in another folder, and fails unless every
# one is byte for byte what the normal build made (run scripts/build.sh
# first). A second folder also shows that no build path ends up in a program. Then packages both sets of 32-bit
# programs and compares the two zips and the two MSIs.
set -euo pipefail
cd "$(dirname "$0")/.."

werror=OFF; [ "${CI:-}" = true ] && werror=ON
mapfile -t deliverables < <(sed -n 's/^PROFILE(\([A-Za-z0-9]*\),.*/\1/p' profiles/profiles.def)
[ ${#deliverables[@]} -gt 0 ] || { echo "no profiles found" >&2; exit 1; }

status=0
for preset in win32 win64; do
  again=build/again/$preset
  rm -rf "$again"
  cmake --preset "$preset" -B "$again" -DLAUNCHERS_WERROR="$werror" >/dev/null
  cmake --build "$again" -j 2 --target "${deliverables[@]}" GravaCaminho Mensagens VerificaCaminhos >/dev/null
  for shipped in "${deliverables[@]/%/.exe}" GravaCaminho.exe Mensagens.dll VerificaCaminhos.dll; do
    if ! cmp "build/$preset/bin/$shipped" "$again/bin/$shipped"; then
      echo "not reproducible: $preset $shipped" >&2
      status=1
    fi
  done
done

python3 scripts/package.py --build build/win32 --out build/again/first.zip >/dev/null
python3 scripts/package.py --build build/again/win32 --out build/again/second.zip >/dev/null
cmp build/again/first.zip build/again/second.zip || { echo "not reproducible: the package" >&2; status=1; }
python3 scripts/package_msi.py --build build/win32 --out build/again/first.msi >/dev/null
python3 scripts/package_msi.py --build build/again/win32 --out build/again/second.msi >/dev/null
cmp build/again/first.msi build/again/second.msi || { echo "not reproducible: the MSI" >&2; status=1; }

[ $status -eq 0 ] && echo "reproducible: ${#deliverables[@]} programs, GravaCaminho, Mensagens and VerificaCaminhos in win32 and win64, the zip and the MSI"
exit $status
