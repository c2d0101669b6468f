#!/usr/bin/env bash
# Signs the MSI and the programs in it with a throwaway certificate made
# here, then checks that each signature verifies against that certificate
# and that signing keeps the package reproducible. Run after scripts/build.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
work=build/sign-test
rm -rf "$work"
mkdir -p "$work"

# A certificate valid from before any commit's time, for code signing.
faketime '2020-01-01 00:00:00' openssl req -x509 -newkey rsa:2048 -nodes -days 36500 -sha256 \
  -subj "/CN=Teste dos Inicializadores Zandolir" -addext extendedKeyUsage=codeSigning \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

passed=0 failed=0
expect() {
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then passed=$((passed + 1)); echo "ok: $what"; else failed=$((failed + 1)); echo "FAIL: $what"; fi
}
verifies() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1"; }

for run in first second; do
  python3 scripts/package_msi.py --build build/win32 --out "$work/$run.msi" \
    --sign-cert "$work/cert.pem" --sign-key "$work/key.pem" >/dev/null
done
expect "the package's signature verifies" verifies "$work/first.msi"
expect "two signed builds are the same bytes" cmp "$work/first.msi" "$work/second.msi"
mkdir -p "$work/contents"
(cd "$work/contents" && msiextract ../first.msi >/dev/null)
mapfile -t deliverables < <(sed -n 's/^PROFILE(\([A-Za-z0-9]*\),.*/\1/p' profiles/profiles.def)
for program in "${deliverables[@]}" GravaCaminho; do
  file=$(find "$work/contents" -name "$program.exe" | head -1)
  expect "$program.exe in the package is signed" verifies "$file"
done
# Another certificate's signature must not verify: the check can fail.
faketime '2020-01-01 00:00:00' openssl req -x509 -newkey rsa:2048 -nodes -days 36500 -subj "/CN=Outro" \
  -keyout "$work/other-key.pem" -out "$work/other.pem" 2>/dev/null
expect "not against another certificate" bash -c "! osslsigncode verify -CAfile '$work/other.pem' -in '$work/first.msi'"
echo "signing: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
