#!/usr/bin/env bash
# The benchmark of start-up cost and size: a script, not a test.
#
#   bench/run.sh [ROUNDS [DELIVERABLE...]]   (default 20 rounds, all twelve)
#
# 1. Under Wine, in interleaved rounds: the 32-bit bare starter
#    (bench/bare_starter.cpp, the least a launcher must do), each shipped 32-bit
#    launcher of build/win32/bin starting the same module through its path file
#    (on a machine that runs 32-bit code only through an emulator, or not at
#    all: the x86_64 twins, and under an emulator the 32-bit ratios after them),
#    the bare starter again as a control, and the module started directly. Two
#    figures per run, from CreateProcess: to the program's exit, and to the
#    module's first instruction (bench/module.cpp notes it). For each, min /
#    median / max and the median ratio of each run to a bare starter run next
#    to it (bench/timer.cpp). Target, both figures: launcher / bare <= 1.05.
#    Then, for one launcher of each generation: the same against the limit
#    starter (the module started first thing, then the window; target 1.05);
#    with the module on the test file server's share at 5 ms a lookup, against
#    the bare starter starting it there (target 1.10: the launcher's file test
#    is one lookup more); and with a server that is off: the time to the
#    task-bar button (target: 150 ms after the launcher's own start) and to the
#    warning, and the server's lookups that the launcher's run made.
# 2. For each 32-bit program of build/win32/bin: its size with and without
#    resources, the PE header fields Windows XP looks at, and every imported
#    function, checked against bench/xp-imports.txt. Targets: <= 26 KB without
#    resources (what the code needs, measured part by part in
#    docs/performance.md), <= 48 KB with them, imports only from kernel32,
#    user32, gdi32, comdlg32 and msvcrt that Windows XP has, a header that XP
#    loads. GravaCaminho, the MSI's tool: <= 48 KB. Each of them, and the
#    MSI's VerificaCaminhos.dll: DYNAMIC_BASE and NX_COMPAT in the header and
#    a .reloc section (ASLR and DEP, which cmake/shipped.cmake asks for).
#
# Builds what is missing first, runs itself inside scripts/with-wine.sh, and
# ends with 1 when a target is missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
rounds=${1:-20}
only=("${@:2}")

if [ -z "${ZANDOLIR_BENCH_IN_WINE:-}" ]; then
    scripts/build.sh >/dev/null
    for arch in i686 x86_64; do
        bits=32; [ "$arch" = x86_64 ] && bits=64
        cmake -S bench -B "build/bench-win$bits" -DCMAKE_BUILD_TYPE=MinSizeRel \
            -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$arch.cmake" >/dev/null
        cmake --build "build/bench-win$bits" -j 2 >/dev/null
    done
    ZANDOLIR_BENCH_IN_WINE=1 exec scripts/with-wine.sh "$0" "$rounds" "${only[@]}"
fi

wine=/usr/lib/wine/wine64
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
missed=()

# The deliverables and their path files, from the one table of profiles:
# PROFILE(Deliverable, "C:\\zandolir\\CaminhoX.txt", ...).
deliverables=()
path_files=()
while IFS= read -r row; do
    deliverable=$(sed -E 's/^PROFILE\(([A-Za-z0-9]+),.*/\1/' <<<"$row")
    path_file=$(sed -E 's/^PROFILE\([A-Za-z0-9]+, *"[^"]*\\\\([^"\\]+)".*/\1/' <<<"$row")
    deliverables+=("$deliverable")
    path_files+=("$path_file")
done < <(grep '^PROFILE(' profiles/profiles.def)

# ---- 1. Start-up time -------------------------------------------------------

# The shipped programs are 32-bit, and so is everything timed with them where
# the machine runs 32-bit code itself. Where it runs none, or only through an
# emulator (qemu-user, scripts/wine32-route.sh), 32-bit times say nothing about
# Windows: the x86_64 twins are timed against the benchmark's x86_64 programs
# instead, like with like but not what ships, and the output says so. Under
# emulation the 32-bit programs are still timed, launcher against bare
# starter, both emulated, for the ratio alone.
route=$("$top/scripts/wine32-route.sh" 2>/dev/null)
case "$route" in
    native) timed_bits=(32) ;;
    emulated)
        timed_bits=(64 32)
        echo "NOTE: this machine runs 32-bit code only through qemu-user; the times that count are"
        echo "      the x86_64 twins' (build/win64/bin) against an x86_64 bare starter. The 32-bit"
        echo "      programs follow, emulated, for their paired ratio only."
        echo ;;
    *)
        timed_bits=(64)
        echo "NOTE: this machine cannot run 32-bit Windows programs; timing the x86_64 twins"
        echo "      (build/win64/bin) against an x86_64 bare starter instead of what ships."
        echo ;;
esac
folder=$WINEPREFIX/drive_c/zandolir
# The prefix is the tests' own; put back what was in the folder afterwards.
saved=$(mktemp -d)
[ -d "$folder" ] && cp -a "$folder" "$saved/"
# The test file server (tests/fileserver): \\servidor\cinco answers each lookup
# after 5 ms, \\servidor\morto is a server that is off.
server_state=$top/build/bench-fileserver
fileserver() { /usr/bin/python3 "$top/tests/fileserver/fileserver.py" "$@" "$server_state"; }
restore() {
    fileserver down >/dev/null 2>&1 || true
    rm -rf "$folder"
    [ -d "$saved/zandolir" ] && cp -a "$saved/zandolir" "$folder"
    rm -rf "$saved"
}
trap restore EXIT
server=on
fileserver up >/dev/null || { server=off; echo "NOTE: no test file server here (it needs /dev/fuse and root): local figures only"; echo; }

selected() { [ ${#only[@]} -eq 0 ] || printf '%s\n' "${only[@]}" | grep -qxF "$1"; }
# The launchers timed on the share and against the limit starter: one of each
# generation (their file tests differ), or the first one selected.
sampled=()
for deliverable in LaunchTavrelin LaunchGrunvadel; do selected "$deliverable" && sampled+=("$deliverable"); done
[ ${#sampled[@]} -gt 0 ] || sampled=("${only[0]}")
# Writes the path files of the launchers named in $2... to hold the module path $1.
point_at() {
    local module=$1 i
    shift
    rm -rf "$folder"
    mkdir -p "$folder"
    for i in "${!deliverables[@]}"; do
        printf '%s\n' "$@" | grep -qxF "${deliverables[$i]}" && printf '%s\r\n' "$module" >"$folder/${path_files[$i]}"
    done
    return 0
}

# Times the launchers of build/win$1/bin against the starters of the same bits;
# $2 says what the figures are. Ends with 1 when a target is missed.
time_startup() {
    local bits=$1 label=$2
    local bench_bin=$top/build/bench-win$bits/bin
    local launchers=$top/build/win$bits/bin
    local module bare limit status=0 args deliverable
    module=$(windows_path "$bench_bin/module.exe")
    bare=$(windows_path "$bench_bin/bare_starter.exe")
    limit=$(windows_path "$bench_bin/limit_starter.exe")
    local timer=("$wine" "$bench_bin/timer.exe" --rounds "$rounds")
    launcher() { printf '%s=%s' "$1" "$(windows_path "$launchers/$1.exe")"; }

    local all=()
    for deliverable in "${deliverables[@]}"; do selected "$deliverable" && all+=("$deliverable"); done
    echo "== Start-up under Wine ($label): the module on the local drive"
    point_at "$module" "${all[@]}"
    args=(--limit 1.05 --baseline "bare starter=$bare")
    for deliverable in "${all[@]}"; do args+=(--program "$(launcher "$deliverable")"); done
    args+=(--control "bare starter again=$bare" --reference "module directly=$module")
    "${timer[@]}" "${args[@]}" </dev/null || status=1

    echo
    echo "== Start-up under Wine ($label): the module on the local drive, against the limit starter"
    echo "   (CreateProcess first thing, then its window: the soonest a launcher could start the module)"
    args=(--limit 1.05 --baseline "limit starter=$limit")
    for deliverable in "${sampled[@]}"; do args+=(--program "$(launcher "$deliverable")"); done
    args+=(--control "limit starter again=$limit" --reference "bare starter=$bare")
    "${timer[@]}" "${args[@]}" </dev/null || status=1

    [ "$server" = on ] || return $status
    local share='\\servidor\cinco\module.exe' dead='\\servidor\morto\module.exe'
    cp "$bench_bin/module.exe" "$server_state/backing/cinco/module.exe"
    echo
    echo "== Start-up under Wine ($label): the module on a share, 5 ms a lookup ($share)"
    point_at "$share" "${sampled[@]}"
    args=(--limit 1.10 --argument "$share" --baseline "bare starter=$bare")
    for deliverable in "${sampled[@]}"; do args+=(--program "$(launcher "$deliverable")"); done
    args+=(--control "bare starter again=$bare" --reference "module directly=$share")
    "${timer[@]}" "${args[@]}" </dev/null || status=1

    echo
    echo "== A server that is off ($dead, each lookup refused after 400 ms)"
    point_at "$dead" "${sampled[@]}"
    args=(--limit 1.05 --lookups "$(windows_path "$server_state/counts/morto")" --baseline "bare starter=$bare"
        --reference "module directly=$module")
    for deliverable in "${sampled[@]}"; do args+=(--warning "$(launcher "$deliverable")"); done
    "$wine" "$bench_bin/timer.exe" --rounds 5 "${args[@]}" </dev/null || status=1
    return $status
}

for bits in "${timed_bits[@]}"; do
    if [ "$bits" = 32 ] && [ "$route" = emulated ]; then
        echo
        # Both sides of each ratio run through the emulator; its targets are not this machine's to judge.
        time_startup 32 "32-bit programs EMULATED by qemu-user: ratios only, times say nothing about Windows" ||
            echo "(emulated figures over a target: not counted as missed)"
    else
        time_startup "$bits" "$bits-bit programs" || missed+=("start-up time")
    fi
done

# ---- 2. The 32-bit programs: size, header, imports ----------------------------

objdump=i686-w64-mingw32-objdump
# A little-endian number of $2 bytes at offset $3 of file $1.
number() { od -An -t "u$2" -j "$3" -N "$2" "$1" | tr -d ' '; }
# The raw (file) size of section $2 of PE file $1, 0 when there is none.
section_raw_size() {
    local file=$1 wanted=$2 pe count optional table i at name
    pe=$(number "$file" 4 60)
    count=$(number "$file" 2 $((pe + 6)))
    optional=$(number "$file" 2 $((pe + 20)))
    table=$((pe + 24 + optional))
    for ((i = 0; i < count; i++)); do
        at=$((table + 40 * i))
        name=$(dd if="$file" bs=1 skip="$at" count=8 2>/dev/null | tr -d '\0')
        if [ "$name" = "$wanted" ]; then
            number "$file" 4 $((at + 16))
            return
        fi
    done
    echo 0
}
# From the private headers ($headers, objdump -p): "DLL function" per line, the
# DLL in lower case; "DLL #ordinal" for an import by number.
imports() {
    awk '
        /^\tDLL Name: / { dll = tolower($3); next }
        /^$/ { dll = "" }
        dll != "" && /^\t[0-9a-f]+\t/ { print dll, ($3 == "<none>" || $3 == "" ? "#" $2 : $3) }' <<<"$headers"
}
field() { awk -v field="$1" '$1 == field && !found { print $2; found = 1 }' <<<"$headers"; }
# ASLR and DEP, for program $1 in file $2, its $headers (objdump -p): the header's
# DYNAMIC_BASE (0x40) and NX_COMPAT (0x100), and the relocations that let
# Windows move it; a row for the table, a miss for each one lacking.
hardening=()
hardened() {
    local flags reloc aslr=yes nx=yes
    flags=$((16#$(field DllCharacteristics)))
    reloc=$(section_raw_size "$2" .reloc)
    [ $((flags & 0x40)) -ne 0 ] || { aslr=no; missed+=("$1: no DYNAMIC_BASE"); }
    [ $((flags & 0x100)) -ne 0 ] || { nx=no; missed+=("$1: no NX_COMPAT"); }
    [ "$reloc" -gt 0 ] || missed+=("$1: no .reloc")
    hardening+=("$(printf '%-20s %8s %9s %11d' "$1" "$aslr" "$nx" "$reloc")")
}
allowed=$(grep -v '^#' bench/xp-imports.txt | awk 'NF == 2 { print tolower($1), $2 }')

echo
echo "== The 32-bit programs (build/win32/bin)"
printf '%-18s %8s %12s %10s %9s %9s %6s %5s\n' program bytes "w/o rsrc" rsrc "os ver" "subsys" PE32 delay
for deliverable in "${deliverables[@]}"; do
    exe=build/win32/bin/$deliverable.exe
    if [ ! -f "$exe" ]; then
        echo "$deliverable: missing" && missed+=("$deliverable missing")
        continue
    fi
    headers=$("$objdump" -p "$exe")
    size=$(stat -c %s "$exe")
    rsrc=$(section_raw_size "$exe" .rsrc)
    bare=$((size - rsrc))
    os="$(field MajorOSystemVersion).$(field MinorOSystemVersion)"
    sub="$(field MajorSubsystemVersion).$(field MinorSubsystemVersion)"
    magic=$(field Magic)
    # Delay-loaded imports would escape the check of the import list below.
    delay=$(awk '$1 == "Entry" && $2 == "d" { print ($3 == "00000000" ? "no" : "yes") }' <<<"$headers")
    printf '%-18s %8d %12d %10d %9s %9s %6s %5s\n' "$deliverable" "$size" "$bare" "$rsrc" "$os" "$sub" "$magic" "$delay"
    [ "$bare" -le $((26 * 1024)) ] || missed+=("$deliverable: $bare bytes without resources > 26 KB")
    [ "$size" -le $((48 * 1024)) ] || missed+=("$deliverable: $size bytes > 48 KB")
    [ "$magic" = 010b ] || missed+=("$deliverable: not PE32 (magic $magic)")
    [ "$delay" = no ] || missed+=("$deliverable: delay-loaded imports")
    # XP (5.1) refuses a program that asks for a later system.
    for version in "$os" "$sub"; do
        major=${version%%.*} minor=${version#*.}
        [ $((10#$major * 100 + 10#$minor)) -le 501 ] || missed+=("$deliverable: version $version > 5.1")
    done
    [ "$(field Subsystem)" = 00000002 ] || missed+=("$deliverable: not a GUI program")
    hardened "$deliverable" "$exe"
done
# The MSI's tool is no part of a start, but shipped all the same.
writer=build/win32/bin/GravaCaminho.exe
if [ -f "$writer" ]; then
    size=$(stat -c %s "$writer")
    printf '%-18s %8d %12d %10d\n' GravaCaminho "$size" $((size - $(section_raw_size "$writer" .rsrc))) \
        "$(section_raw_size "$writer" .rsrc)"
    [ "$size" -le $((48 * 1024)) ] || missed+=("GravaCaminho: $size bytes > 48 KB")
    headers=$("$objdump" -p "$writer")
    hardened GravaCaminho "$writer"
else
    missed+=("GravaCaminho missing")
fi
check=build/win32/bin/VerificaCaminhos.dll
if [ -f "$check" ]; then
    headers=$("$objdump" -p "$check")
    hardened VerificaCaminhos.dll "$check"
else
    missed+=("VerificaCaminhos.dll missing")
fi
echo
echo "== ASLR and DEP (cmake/shipped.cmake asks for them by name)"
printf '%-20s %8s %9s %11s\n' program ASLR NX ".reloc bytes"
printf '%s\n' "${hardening[@]}"

# The imports are the same for all twelve when the code is; list each distinct
# set once, with the programs that have it.
echo
echo "== Imports of the 32-bit programs (checked against bench/xp-imports.txt)"
declare -A programs_of_set=()
declare -A set_text=()
for deliverable in "${deliverables[@]}"; do
    exe=build/win32/bin/$deliverable.exe
    [ -f "$exe" ] || continue
    headers=$("$objdump" -p "$exe")
    list=$(imports)
    key=$(md5sum <<<"$list" | cut -c1-12)
    programs_of_set[$key]+=" $deliverable"
    set_text[$key]=$list
done
for key in "${!set_text[@]}"; do
    echo "--${programs_of_set[$key]}:"
    for dll in $(awk '{ print $1 }' <<<"${set_text[$key]}" | sort -u); do
        case "$dll" in
            kernel32.dll | user32.dll | gdi32.dll | comdlg32.dll | msvcrt.dll) ;;
            *) missed+=("imports from $dll") ;;
        esac
        functions=$(awk -v dll="$dll" '$1 == dll { print $2 }' <<<"${set_text[$key]}")
        unknown=()
        for function in $functions; do
            grep -qxF "$dll $function" <<<"$allowed" || unknown+=("$function")
        done
        printf '%s (%d):\n' "$dll" "$(wc -w <<<"$functions")"
        echo $functions | fold -s -w 100 | sed 's/^/    /'
        if [ ${#unknown[@]} -gt 0 ]; then
            echo "    NOT KNOWN TO EXIST IN WINDOWS XP: ${unknown[*]}"
            missed+=("$dll ${unknown[*]}: not in bench/xp-imports.txt")
        fi
    done
done

echo
if [ ${#missed[@]} -eq 0 ]; then
    echo "All targets met."
else
    echo "Targets missed:"
    printf '  %s\n' "${missed[@]}" | sort -u
    exit 1
fi
