#!/usr/bin/env bash
# Signs programs and packages in place with osslsigncode (Authenticode,
# SHA-256) and verifies each signature. The signing time is the commit's, so
# that two builds of one commit stay byte for byte the same; a time stamp
# from a server (--timestamp, needs the network) makes that no longer so.
# Never put a key or a certificate into the repository.
#
#   scripts/sign.sh --cert CERT.pem --key KEY.pem [--pass FILE] [--ca CA.pem]
#                   [--timestamp URL] FILE...
#
# --ca: the certificates the signature is verified against (default: the
# signing certificate itself, then the system's list).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

cert="" key="" pass="" ca="" timestamp=""
while [ $# -gt 0 ]; do
  case $1 in
    --cert) cert=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --pass) pass=$2; shift 2 ;;
    --ca) ca=$2; shift 2 ;;
    --timestamp) timestamp=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "sign.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ -n "$cert" ] && [ -n "$key" ] && [ $# -gt 0 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
[ -n "$ca" ] || ca=$cert

epoch=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || echo 315532800)}
options=(-certs "$cert" -key "$key" -h sha256 -n "Inicializadores Zandolir")
[ -n "$pass" ] && options+=(-readpass "$pass")
if [ -n "$timestamp" ]; then
  options+=(-ts "$timestamp")
else
  options+=(-time "$epoch")
fi

for file in "$@"; do
  signed=$file.signed
  rm -f "$signed"
  osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >/dev/null
  mv "$signed" "$file"
  if ! osslsigncode verify -CAfile "$ca" -in "$file" >"$file.verify" 2>&1; then
    cat "$file.verify" >&2
    rm -f "$file.verify"
    echo "sign.sh: the signature of $file does not verify" >&2
    exit 1
  fi
  rm -f "$file.verify"
  echo "signed: $file"
done
