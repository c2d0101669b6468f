#!/usr/bin/env bash
# Installs the administrators' MSI under Wine, in a prefix of its own made
# afresh from a kept template, and checks what each install, upgrade,
# downgrade and uninstall leaves behind. Run it after scripts/build.sh:
#
#   tests/msi/install_test.sh
#
# Where Wine runs 32-bit code the package holds the shipped 32-bit programs;
# elsewhere (scripts/windows-test-preset.sh says why) the same package is
# made from their x86_64 twins, as the rest of the Windows tests are.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"

if [ -z "${MSI_TEST_IN_WINE:-}" ]; then
  preset=$(scripts/windows-test-preset.sh)
  build=build/$preset
  mapfile -t deliverables < <(sed -n 's/^PROFILE(\([A-Za-z0-9]*\),.*/\1/p' profiles/profiles.def)
  cmake --build --preset "$preset" -j "$(nproc)" --target GravaCaminho Mensagens VerificaCaminhos msi_check module_probe \
    desktop_keeper "${deliverables[@]}" >/dev/null
  out=build/msi-test
  rm -rf "$out"
  mkdir -p "$out"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  IFS=. read -r major minor patch <<<"$version"
  newer=$major.$minor.$((patch + 1))
  # The upgrade's programs are built at its version, as a release's are: a
  # package refuses programs of another version.
  newer_build=build/msi-test-$preset-$newer
  cmake --preset "$preset" -B "$newer_build" -DLAUNCHERS_VERSION="$newer" >/dev/null
  cmake --build "$newer_build" -j "$(nproc)" --target GravaCaminho Mensagens VerificaCaminhos "${deliverables[@]}" >/dev/null
  python3 scripts/package_msi.py --build "$build" --out "$out/atual.msi" >/dev/null
  python3 scripts/package_msi.py --build "$newer_build" --out "$out/nova.msi" >/dev/null
  # Each run starts from a clean prefix: a copy of one made once.
  template=build/wine/msi-template
  [ -f "$template/system.reg" ] || WINEPREFIX=$top/$template scripts/with-wine.sh true
  rm -rf build/wine/msi
  cp -a "$template" build/wine/msi
  MSI_TEST_IN_WINE=1 WINEPREFIX=$top/build/wine/msi exec scripts/with-wine.sh "$0" "$build" "$version" \
    "$newer_build" "$newer"
fi

build=$1 version=$2 newer_build=$3 newer=$4
wine=/usr/lib/wine/wine64
# Which programs the package holds: the PE header's machine of one of them.
machine=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(); print({0x14c:"32-bit (i386)",0x8664:"x86_64"}.get(struct.unpack_from("<H",d,struct.unpack_from("<I",d,0x3c)[0]+4)[0],"unknown"))' "$build/bin/LaunchTavrelin.exe")
echo "package under test: $build, its programs $machine"
out=$top/build/msi-test
c=$WINEPREFIX/drive_c
zandolir=$c/zandolir
programs="$c/Program Files (x86)/Zandolir/Inicializadores Zandolir"
mapfile -t deliverables < <(sed -n 's/^PROFILE(\([A-Za-z0-9]*\),.*/\1/p' profiles/profiles.def)
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
old_code=$(product_code "$out/atual.msi")
new_code=$(product_code "$out/nova.msi")

passed=0 failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
expect() {  # expect DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

echo "== both packages pass the validation of Windows Installer's ICEs (scripts/validate_msi.py)"
expect "the package and its upgrade are valid" python3 scripts/validate_msi.py "$out/atual.msi" "$out/nova.msi"

# msiexec with a log; prints its whole exit code.
msiexec() {
  local log=$1
  shift
  # The last line is msiexec's exit code; what the custom actions print comes
  # before it, and is kept beside the log.
  msi_check run msiexec "$@" /qn /l*v "Z:${log//\//\\}" >"$log.out"
  tail -n 1 "$log.out"
}
# The log in UTF-8 (Wine writes it in the ANSI code page).
log_text() { iconv -f cp1252 -t utf-8 "$1"; }
# The log ends the action with a failure: Windows writes "Return value 3"
# (after "CustomAction X returned actual error code N"), Wine "Return value 0".
# Wine's installer writes its log through more than one handle, whose lines
# now and then overwrite each other; the action's own error line, which it
# prints as well, tells the same.
failed_action() {
  log_text "$1" | grep -a -q -E "Action ended [0-9:]*: $2\. Return value [03]\." ||
    grep -a -q "^GravaCaminho: ERRO" "$1.out"
}
# A file holds exactly these bytes: the text in code page 1252, then CR LF.
holds_line() { cmp -s "$1" <(printf '%s\r\n' "$2" | iconv -f utf-8 -t cp1252); }
same_bytes() { cmp -s "$1" "$2"; }
# A failed custom action: 1603 on Windows, 1627 under Wine.
failure_code() { [ "$1" = 1603 ] || [ "$1" = 1627 ]; }
missing() { [ ! -e "$1" ]; }
msi_check() { "$wine" "Z:${top//\//\\}\\${build//\//\\}\\bin\\msi_check.exe" "$@" </dev/null 2>&1 | tr -d '\r'; }
start_menu() { find "$c/users" -path '*Start Menu/Programs/Inicializadores Zandolir' -type d 2>/dev/null | head -1; }
shortcuts() { local menu; menu=$(start_menu); [ -n "$menu" ] && (cd "$menu" && ls -1 | sort); true; }
installed_programs() { [ -d "$programs" ] && (cd "$programs" && ls -1 | sort); true; }
# The uninstall entries of this product, as "code version" lines.
entries() {
  local root
  for root in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
    'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'; do
    "$wine" reg query "$root" /s </dev/null 2>/dev/null | tr -d '\r' | awk -v root="$root" '
      /^HKEY_/ { key = $0; sub(/.*\\/, "", key) }
      /DisplayName +REG_SZ +Inicializadores Zandolir$/ { name[key] = 1 }
      /DisplayVersion +REG_SZ/ { version[key] = $3 }
      END { for (k in name) print k, version[k] }'
  done | sort -u
}
# The launchers' event source: "TYPE DATA" of one of its values, or nothing.
event_source='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Inicializadores Zandolir'
source_value() {
  "$wine" reg query "$event_source" /v "$1" </dev/null 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *\(REG_[A-Z_]*\) *\(.*\)$/\1 \2/p"
}
# The copies GravaCaminho keeps for a rollback (the path files' and the
# lock's): one line a value, "NAME TYPE", in either view of HKLM\Software.
kept_copies() {
  local root
  for root in 'HKLM\Software' 'HKLM\Software\Wow6432Node'; do
    "$wine" reg query "$root\Zandolir\Inicializadores Zandolir\Desfazer" </dev/null 2>/dev/null | tr -d '\r' |
      sed -n 's/^ *\(.*[^ ]\) *\(REG_[A-Z_]*\).*$/\1 \2/p'
  done
}
missing_source() { ! "$wine" reg query "$event_source" </dev/null >/dev/null 2>&1; }
entry_value() {  # entry_value CODE NAME: the value's data
  local root
  for root in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
    'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'; do
    "$wine" reg query "$root\\$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
      sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
  done | head -1
}

# Windows' desktop is always there; Wine's goes down a second after its last
# program and comes up again for the next. Hold it up, as the Windows tests do.
keeper="Z:${top//\//\\}\\${build//\//\\}\\bin\\desktop_keeper.exe"
"$wine" "$keeper" hold </dev/null >/dev/null 2>&1 &
"$wine" "$keeper" wait </dev/null >/dev/null 2>&1 || echo "note: Wine's desktop may not be held up" >&2

mkdir -p "$zandolir" "$c/msi-teste"
accented='\\servidor\Aplicações\Grunvadel.exe'
module_dir='C:\Módulos Zandolir'
mkdir -p "$c/Módulos Zandolir"
# The end-to-end tests' stand-in module: it adds "COMMAND LINE|FOLDER" to
# "<its own name>.log".
cp "$build/bin/module_probe.exe" "$c/Módulos Zandolir/Hemvisto.exe"
started_log="$c/Módulos Zandolir/Hemvisto.exe.log"

# Everything an install leaves, besides the path files: the programs' bytes,
# the shortcuts and the uninstall entries, to compare with after a failed upgrade.
installation() {
  (cd "$programs" 2>/dev/null && for name in $(ls -A | sort); do echo "$name $(sha256sum <"$name")"; done)
  shortcuts
  entries
}
# The same as the picture FILE; what differs goes to the output.
same_installation() { diff "$1" <(installation) | sed 's/^/  /' | head -n 30; cmp -s "$1" <(installation); }
# Holds a file open, sharing nothing, until release; its marks start afresh,
# so that an earlier hold's cannot pass for this one's.
hold() {  # hold WINDOWS-NAME
  rm -f "$c/msi-teste/pronto" "$c/msi-teste/solta"
  msi_check hold "$1" 'C:\msi-teste\pronto' 'C:\msi-teste\solta' &
  holder=$!
  for _ in $(seq 100); do [ -e "$c/msi-teste/pronto" ] && break; sleep 0.1; done
  expect "the file is held" [ -e "$c/msi-teste/pronto" ]
}
release() { touch "$c/msi-teste/solta"; wait "$holder" || true; }
# Whether each path file is there, and its bytes: a picture of c:\zandolir to
# compare with after a failed install.
snapshot() { (cd "$zandolir" && for name in $(ls -A | sort); do echo "$name $(sha256sum <"$name")"; done) >"$1"; }
same_snapshot() { cmp -s "$1" <(snapshot /dev/stdout); }

echo "== ADDLOCAL installs a subset; a property for a module left out writes its file all the same"
rm -rf "$zandolir"
code=$(msiexec "$out/subconjunto.log" /i 'Z:'"${out//\//\\}"'\atual.msi' ADDLOCAL=Tavrelin,Hemvisto \
  'CAMINHO_DRAVELO=C:\Dravelo\Dravelo.exe')
expect "exit code 0 (was $code)" [ "$code" = 0 ]
expect "two launchers, the writer, the events' messages and the guide" [ "$(installed_programs | tr '\n' ' ')" = "GravaCaminho.exe LEIA-ME.txt LaunchHemvisto.exe LaunchTavrelin.exe Mensagens.dll " ]
expect "two shortcuts" [ "$(shortcuts | tr '\n' ' ')" = "Módulo Hemvisto.lnk Módulo Tavrelin.lnk " ]
expect "the path file of Dravelo, whose launcher is not installed" holds_line "$zandolir/CaminhoDravelo.txt" 'C:\Dravelo\Dravelo.exe'
expect "the installer kept no copy behind" [ -z "$(kept_copies)" ]
rm "$zandolir/CaminhoDravelo.txt"
code=$(msiexec "$out/subconjunto-x.log" /x 'Z:'"${out//\//\\}"'\atual.msi')
expect "its uninstall: exit code 0 (was $code)" [ "$code" = 0 ]
expect "the uninstall keeps c:\\zandolir, empty as it is" [ -d "$zandolir" ]

echo "== a valid and an invalid property: the install fails before any path file is written"
printf 'C:\\velho\\Feridane.exe\r\n' >"$zandolir/CaminhoFeridane.txt"
printf 'antigo, sem fim de linha' >"$zandolir/CaminhoObrusk.txt"
snapshot "$out/antes-misto"
code=$(WINEDEBUG=-all,+eventlog,fixme+advapi msiexec "$out/misto.log" /i 'Z:'"${out//\//\\}"'\atual.msi' 'CAMINHO_TAVRELIN=C:\Novo\Grunvadel.exe' \
  'CAMINHO_OBRUSK=C:\Novo\Obrusk.exe' 'CAMINHO_FERIDANE=C:\Программа\Feridane.exe' \
  "CAMINHO_SARNOVEL=C:\\$(printf 'a%.0s' $(seq 257))")
expect "the install failed (exit code $code)" failure_code "$code"
expect "every path file as before, present or absent" same_snapshot "$out/antes-misto"
expect "the log names each refused property and why" grep -a -q \
  -e 'A propriedade CAMINHO_FERIDANE foi recusada: o caminho tem caracteres que o Windows-1252 não representa' \
  <(log_text "$out/misto.log")
expect "... the one too long as well" grep -a -q 'A propriedade CAMINHO_SARNOVEL foi recusada: o caminho passa de 259' \
  <(log_text "$out/misto.log")
# The refusal in the Application log too, as GravaCaminho's (event 20).
expect "the check logged event 20, an error" grep -a -q -E \
  ':advapi:ReportEventW \([^,]*,0x0001,0x0000,0x00000014,' "$out/misto.log.out"
expect "... whose message names the refused property and why" grep -a -q -F \
  'err:eventlog:ReportEventW L"Mensagem: A propriedade CAMINHO_FERIDANE foi recusada: o caminho tem caracteres' \
  "$out/misto.log.out"
expect "no write ran" [ -z "$(log_text "$out/misto.log" | grep -a 'Action start [0-9:]*: GravarCaminho')" ]
expect "nothing stays installed" missing "$programs/LaunchTavrelin.exe"

echo "== not silent, the refusal shows in a box"
msi_check box 'foi recusada' >"$out/caixa.txt" &
boxer=$!
code=$(msi_check run msiexec /i 'Z:'"${out//\//\\}"'\atual.msi' /qb /l*v "Z:${out//\//\\}\\caixa.log" \
  'CAMINHO_TAVRELIN=C:\Tav*.exe' | tail -n 1)
wait "$boxer" || true
expect "the box names the property and why" grep -q \
  'A propriedade CAMINHO_TAVRELIN foi recusada: o caminho tem um caractere que nome de arquivo não aceita' \
  <(log_text "$out/caixa.txt")
expect "the install failed (exit code $code)" failure_code "$code"
expect "every path file as before" same_snapshot "$out/antes-misto"

echo "== a write that fails after two others: the install fails and puts both back"
printf 'C:\\velho\\Sarnovel.exe\r\n' >"$zandolir/CaminhoSarnovel.txt"
snapshot "$out/antes-preso"
hold 'C:\zandolir\CaminhoSarnovel.txt'
# Tavrelin (no file before) and Obrusk (a file before) are written before Sarnovel.
# Wine stores no event: it prints each one on its debug channels, which
# WINEDEBUG turns on for the programs the install starts (docs/event-log.md).
code=$(WINEDEBUG=-all,+eventlog,fixme+advapi msiexec "$out/preso.log" /i 'Z:'"${out//\//\\}"'\atual.msi' \
  'CAMINHO_TAVRELIN=C:\Novo\Grunvadel.exe' 'CAMINHO_OBRUSK=C:\Novo\Obrusk.exe' 'CAMINHO_SARNOVEL=C:\Novo\Sarnovel.exe')
release
expect "the install failed (exit code $code)" failure_code "$code"
expect "the two earlier writes ran" [ "$(grep -a -c '^GravaCaminho: gravado' "$out/preso.log.out")" = 2 ]
expect "the log names the failed write" failed_action "$out/preso.log" GravarCaminhoSarnovel
expect "every path file as before, present or absent" same_snapshot "$out/antes-preso"
expect "no temporary file left in c:\\zandolir" [ "$(ls -A "$zandolir" | sort | tr '\n' ' ')" = "CaminhoFeridane.txt CaminhoObrusk.txt CaminhoSarnovel.txt " ]

expect "no kept copy left behind" [ -z "$(kept_copies)" ]
# A failed first install leaves no event source: its event reads by itself,
# its sentence the first insert (Wine's debugstr writes \XXXX for a letter
# outside ASCII).
expect "after the failed first install, no event source is registered" missing_source
expect "GravaCaminho logged event 21, an error" grep -a -q -E \
  ':advapi:ReportEventW \([^,]*,0x0001,0x0000,0x00000015,' "$out/preso.log.out"
expect "... whose first insert is its sentence" grep -a -q -F \
  'err:eventlog:ReportEventW L"A instala\00e7\00e3o foi interrompida: o GravaCaminho n\00e3o conseguiu gravar ou restaurar um arquivo de caminho."' \
  "$out/preso.log.out"
expect "... then the failed write's command" grep -a -q -F \
  'err:eventlog:ReportEventW L"Programa: GravaCaminho.exe /msi Sarnovel \"C:\\Novo\\Sarnovel.exe\""' "$out/preso.log.out"

# What the lock leaves beside c:\zandolir (the old folder aside, a folder it made).
beside_zandolir() { (cd "$c" && ls -d zandolir-* 2>/dev/null) || true; }
# Which folder c:\zandolir is: the lock makes a new one.
folder_id() { stat -c %i "$zandolir"; }

echo "== the lock asked while c:\\zandolir is held open: the lock refuses, and nothing changes"
# Windows moves no folder while it, or a file in it, is open ([MS-FSA]
# 2.1.4.2); Wine moves it all the same, but refuses the lock's open of a
# folder another program holds sharing nothing. Either way the lock says so
# before it moves anything. (A path file held open is no veto: it stays in
# the old folder, and the install's write puts it anew.)
before_id=$(folder_id)
hold 'C:\zandolir'
code=$(msiexec "$out/preso-protegida.log" /i 'Z:'"${out//\//\\}"'\atual.msi' PROTEGER_CAMINHOS=1 \
  'CAMINHO_TAVRELIN=C:\Novo\Grunvadel.exe' 'CAMINHO_SARNOVEL=C:\Novo\Sarnovel.exe')
release
expect "the install failed (exit code $code)" failure_code "$code"
# What the writer printed, in the order it ran (its accents are in the
# console's code page): the lock's refusal, then its rollback, with nothing to undo.
expect "the lock refused, no write ran, and its rollback had nothing to undo" [ "$(grep -a -o -E \
  '^GravaCaminho: (protegida|gravado|desfeita a prote|nada a desfazer na prote|ERRO ao proteger c:.zandolir: o Windows n)' \
  "$out/preso-protegida.log.out" | tr '\n' ';')" = \
  "GravaCaminho: ERRO ao proteger c:\\zandolir: o Windows n;GravaCaminho: nada a desfazer na prote;" ]
expect "every path file as before, present or absent" same_snapshot "$out/antes-preso"
expect "c:\\zandolir is the same folder" [ "$(folder_id)" = "$before_id" ]
expect "nothing made or moved beside it" [ -z "$(beside_zandolir)" ]
expect "no kept copy left behind" [ -z "$(kept_copies)" ]

cp "$zandolir/CaminhoSarnovel.txt" "$out/sarnovel-antes"
cp "$zandolir/CaminhoObrusk.txt" "$out/obrusk-antes"

echo "== install everything, three modules preconfigured, the folder locked"
# An empty property goes last: Wine's msiexec would take the next argument as its value.
code=$(msiexec "$out/completa.log" /i 'Z:'"${out//\//\\}"'\atual.msi' "CAMINHO_TAVRELIN=$accented" \
  "CAMINHO_HEMVISTO=$module_dir\\Hemvisto.exe" "CAMINHO_FERIDANE=$module_dir\\Feridane.exe" PROTEGER_CAMINHOS=1 \
  CAMINHO_OBRUSK=)
expect "exit code 0 (was $code)" [ "$code" = 0 ]
for deliverable in "${deliverables[@]}"; do
  expect "$deliverable.exe installed, the built bytes" same_bytes "$programs/$deliverable.exe" "$build/bin/$deliverable.exe"
done
expect "GravaCaminho.exe installed" same_bytes "$programs/GravaCaminho.exe" "$build/bin/GravaCaminho.exe"
expect "Mensagens.dll installed" same_bytes "$programs/Mensagens.dll" "$build/bin/Mensagens.dll"
expect "the guide installed" [ -s "$programs/LEIA-ME.txt" ]
expected_shortcuts=$(for d in "${deliverables[@]}"; do echo "Módulo ${d#Launch}.lnk"; done | sort | tr '\n' ' ')
expect "twelve shortcuts in the Start menu" [ "$(shortcuts | tr '\n' ' ')" = "$expected_shortcuts" ]
expect "c:\\zandolir is a folder" [ -d "$zandolir" ]
expect "the accented UNC path in code page 1252 and CR LF" holds_line "$zandolir/CaminhoTavrelin.txt" "$accented"
expect "the administrator's value replaced the old file" holds_line "$zandolir/CaminhoFeridane.txt" "$module_dir\\Feridane.exe"
expect "an empty property leaves its file alone" same_bytes "$zandolir/CaminhoObrusk.txt" "$out/obrusk-antes"
expect "a module not given keeps its file" same_bytes "$zandolir/CaminhoSarnovel.txt" "$out/sarnovel-antes"
expect "the installer kept no copy behind, of the path files or of the lock" [ -z "$(kept_copies)" ]
expect "one uninstall entry, this version" [ "$(entries)" = "$old_code $version" ]
expect "its publisher" [ "$(entry_value "$old_code" Publisher)" = Zandolir ]
expect "no change button" [ "$(entry_value "$old_code" NoModify)" = 0x1 ]
expect "no repair button" [ "$(entry_value "$old_code" NoRepair)" = 0x1 ]
messages_path=$("$wine" winepath -w "$programs/Mensagens.dll" 2>/dev/null </dev/null | tr -d '\r')
expect "the event source's message file: the installed Mensagens.dll, REG_EXPAND_SZ" \
  [ "$(source_value EventMessageFile)" = "REG_EXPAND_SZ $messages_path" ]
expect "the event source's types: error, warning and information" [ "$(source_value TypesSupported)" = "REG_DWORD 0x7" ]
expect "the lock ran" grep -a -q 'ProtegerCaminhos. Return value 1' <(log_text "$out/completa.log")
# The commit runs when the check has said that a path is given (CaminhosDados).
expect "the commit ran" grep -a -q 'ConcluirCaminhos. Return value 1' <(log_text "$out/completa.log")
# What the writer printed, in the order it ran: the lock's line before any write's.
expect "the lock ran before the writes" [ "$(grep -a -o -m 2 -E '^GravaCaminho: (protegida|gravado)' "$out/completa.log.out" |
  tr '\n' ';')" = "GravaCaminho: protegida;GravaCaminho: gravado;" ]
# Wine keeps no access list on a file (Debian builds it without extended
# attributes), so the list is read from what the lock sets.
expect "the lock: administrators and system change, users read" [ "$(msi_check lock-acl | tr '\n' ';')" = \
  "allow S-1-5-32-544 0x001f01ff flags 0x03;allow S-1-5-18 0x001f01ff flags 0x03;allow S-1-5-32-545 0x001200a9 flags 0x03;" ]

echo "== the installed shortcut starts a configured launcher, which starts its module"
link=$(start_menu)/"Módulo Hemvisto.lnk"
started=0
"$wine" start /wait "$("$wine" winepath -w "$link" 2>/dev/null </dev/null | tr -d '\r')" </dev/null \
  >"$out/atalho.out" 2>&1 || started=$?
# The module may still be writing when the file appears: wait for a whole line.
ends_line() { [ "$(tail -c 2 "$1" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 0d0a ]; }
for _ in $(seq 100); do ends_line "$started_log" && break; sleep 0.1; done
command_line() { log_text "$1" | tr -d '\r' | cut -d '|' -f 1; }
if [ "$(command_line "$started_log" 2>/dev/null)" = "\"$module_dir\\Hemvisto.exe\"" ]; then
  pass "the module started with its stored path"
else
  fail "the module started with its stored path"
  echo "  start's exit code: $started; its output:"
  sed 's/^/    /' "$out/atalho.out" | tail -n 20
  echo "  the path file and what the module wrote:"
  od -c "$zandolir/CaminhoHemvisto.txt" "$started_log" 2>&1 | sed 's/^/    /' | head -n 12
fi

echo "== installing the same version again writes the property given, and only that one"
snapshot "$out/antes-reinstalacao"
code=$(msiexec "$out/reinstalacao.log" /i 'Z:'"${out//\//\\}"'\atual.msi' 'CAMINHO_QUILLOMAR=C:\Novo\Quillomar.exe')
expect "exit code 0 (was $code)" [ "$code" = 0 ]
expect "the property's file written" holds_line "$zandolir/CaminhoQuillomar.txt" 'C:\Novo\Quillomar.exe'
rm "$zandolir/CaminhoQuillomar.txt"
expect "every other path file as before" same_snapshot "$out/antes-reinstalacao"
printf 'C:\\Novo\\Quillomar.exe\r\n' >"$zandolir/CaminhoQuillomar.txt"

echo "== blanks around a property's value are dropped, as GravaCaminho drops them"
cp "$zandolir/CaminhoTavrelin.txt" "$out/tavrelin-antes"
code=$(msiexec "$out/brancos.log" /i 'Z:'"${out//\//\\}"'\atual.msi' 'CAMINHO_TAVRELIN= \\novo\G.exe ')
expect "exit code 0 (was $code)" [ "$code" = 0 ]
expect "the path stored without the blanks" holds_line "$zandolir/CaminhoTavrelin.txt" '\\novo\G.exe'
cp "$out/tavrelin-antes" "$zandolir/CaminhoTavrelin.txt"

echo "== with rollback switched off, the install refuses to write path files, and installs without them"
policy='HKLM\Software\Policies\Microsoft\Windows\Installer'
"$wine" reg add "$policy" /v DisableRollback /t REG_DWORD /d 1 /f </dev/null >/dev/null 2>&1
snapshot "$out/antes-sem-reversao"
code=$(msiexec "$out/sem-reversao.log" /i 'Z:'"${out//\//\\}"'\atual.msi' 'CAMINHO_QUILLOMAR=C:\Outro\Quillomar.exe')
expect "under the policy, the install failed (exit code $code)" failure_code "$code"
expect "the log says why" grep -a -q 'A reversão do Windows Installer está desativada' <(log_text "$out/sem-reversao.log")
expect "no write ran" [ -z "$(grep -a '^GravaCaminho' "$out/sem-reversao.log.out")" ]
expect "every path file as before" same_snapshot "$out/antes-sem-reversao"
msi_check box 'DisableRollback' >"$out/caixa-sem-reversao.txt" &
boxer=$!
code=$(msi_check run msiexec /i 'Z:'"${out//\//\\}"'\atual.msi' /qb /l*v "Z:${out//\//\\}\\caixa-sem-reversao.log" \
  'CAMINHO_QUILLOMAR=C:\Outro\Quillomar.exe' | tail -n 1)
wait "$boxer" || true
expect "not silent, a box says why" grep -q 'A reversão do Windows Installer está desativada' \
  <(log_text "$out/caixa-sem-reversao.txt")
expect "... and the install failed (exit code $code)" failure_code "$code"
code=$(msiexec "$out/sem-reversao-sem-caminho.log" /i 'Z:'"${out//\//\\}"'\atual.msi')
expect "under the policy, an install with no property: exit code 0 (was $code)" [ "$code" = 0 ]
"$wine" reg delete "$policy" /v DisableRollback /f </dev/null >/dev/null 2>&1

echo "== DISABLEROLLBACK=1 on the command line is refused the same way"
code=$(msiexec "$out/propriedade-sem-reversao.log" /i 'Z:'"${out//\//\\}"'\atual.msi' DISABLEROLLBACK=1 \
  'CAMINHO_QUILLOMAR=C:\Outro\Quillomar.exe')
expect "the install failed (exit code $code)" failure_code "$code"
expect "the log says why" grep -a -q 'A reversão do Windows Installer está desativada' \
  <(log_text "$out/propriedade-sem-reversao.log")
expect "no write ran" [ -z "$(grep -a '^GravaCaminho' "$out/propriedade-sem-reversao.log.out")" ]
expect "every path file as before" same_snapshot "$out/antes-sem-reversao"

echo "== a user's own DisableRollback policy leaves this per-machine install's rollback on: it writes"
user_policy='HKCU\Software\Policies\Microsoft\Windows\Installer'
"$wine" reg add "$user_policy" /v DisableRollback /t REG_DWORD /d 1 /f </dev/null >/dev/null 2>&1
cp "$zandolir/CaminhoQuillomar.txt" "$out/quillomar-antes"
code=$(msiexec "$out/politica-usuario.log" /i 'Z:'"${out//\//\\}"'\atual.msi' 'CAMINHO_QUILLOMAR=C:\Outro\Quillomar.exe')
expect "exit code 0 (was $code)" [ "$code" = 0 ]
expect "the property's file written" holds_line "$zandolir/CaminhoQuillomar.txt" 'C:\Outro\Quillomar.exe'
"$wine" reg delete "$user_policy" /v DisableRollback /f </dev/null >/dev/null 2>&1
cp "$out/quillomar-antes" "$zandolir/CaminhoQuillomar.txt"

echo "== an upgrade refused by the check leaves the earlier version installed"
installation >"$out/instalacao-antes"
snapshot "$out/antes-recusada"
code=$(msiexec "$out/atualizacao-recusada.log" /i 'Z:'"${out//\//\\}"'\nova.msi' 'CAMINHO_OBRUSK=C:\a*b.exe')
expect "the upgrade failed (exit code $code)" failure_code "$code"
expect "programs, shortcuts and entry as before" same_installation "$out/instalacao-antes"
expect "twelve programs still there" [ "$(installed_programs | grep -c '^Launch')" = 12 ]
expect "every path file as before" same_snapshot "$out/antes-recusada"

echo "== an upgrade whose write fails leaves the earlier version installed"
hold 'C:\zandolir\CaminhoSarnovel.txt'
code=$(msiexec "$out/atualizacao-falha.log" /i 'Z:'"${out//\//\\}"'\nova.msi' 'CAMINHO_TAVRELIN=C:\Novo\Grunvadel.exe' \
  'CAMINHO_SARNOVEL=C:\Novo\Sarnovel.exe')
release
expect "the upgrade failed (exit code $code)" failure_code "$code"
expect "the log names the failed write" failed_action "$out/atualizacao-falha.log" GravarCaminhoSarnovel
expect "programs, shortcuts and entry as before" same_installation "$out/instalacao-antes"
expect "every path file as before" same_snapshot "$out/antes-recusada"

echo "== a major upgrade writes the property given, keeps the other path files and leaves one entry"
tar -C "$zandolir" -cf "$out/caminhos.tar" .
# An administrator's edit of the guide: modified after it was made, which is
# what makes Windows Installer keep an unversioned file at costing. The guide
# takes GravaCaminho's version (a companion file), so the upgrade installs it
# again; the validation refuses any file that is neither (UPGRADE).
printf 'Nota do administrador.\r\n' >>"$programs/LEIA-ME.txt"
touch -d '+1 hour' "$programs/LEIA-ME.txt"
code=$(msiexec "$out/atualizacao.log" /i 'Z:'"${out//\//\\}"'\nova.msi' 'CAMINHO_PELLANOR=C:\Novo\Pellanors.exe')
expect "exit code 0 (was $code)" [ "$code" = 0 ]
expect "one uninstall entry, the newer version" [ "$(entries)" = "$new_code $newer" ]
expect "the property's file written" holds_line "$zandolir/CaminhoPellanor.txt" 'C:\Novo\Pellanors.exe'
mkdir -p "$out/depois" && tar -C "$out/depois" -xf "$out/caminhos.tar"
cp "$zandolir/CaminhoPellanor.txt" "$out/depois/"
expect "the other path files unchanged" diff -r "$out/depois" "$zandolir"
for deliverable in "${deliverables[@]}"; do
  expect "$deliverable.exe of the newer build installed" same_bytes "$programs/$deliverable.exe" \
    "$newer_build/bin/$deliverable.exe"
done
expect "GravaCaminho.exe of the newer build installed" same_bytes "$programs/GravaCaminho.exe" \
  "$newer_build/bin/GravaCaminho.exe"
expect "Mensagens.dll of the newer build installed" same_bytes "$programs/Mensagens.dll" \
  "$newer_build/bin/Mensagens.dll"
expect "the event source's message file still registered" \
  [ "$(source_value EventMessageFile)" = "REG_EXPAND_SZ $messages_path" ]
expect "the edited guide replaced by the newer package's" same_bytes "$programs/LEIA-ME.txt" \
  "$newer_build/msi/$newer/LEIA-ME.txt"

echo "== a downgrade is refused"
code=$(msiexec "$out/rebaixamento.log" /i 'Z:'"${out//\//\\}"'\atual.msi')
expect "exit code 1603 (was $code)" [ "$code" = 1603 ]
expect "refused by the launch condition" grep -a -q 'LaunchConditions. Return value [03]' <(log_text "$out/rebaixamento.log")
# Wine logs no launch condition's text: read it from the package.
expect "whose message is the Portuguese one" grep -q \
  $'^NOT WIX_DOWNGRADE_DETECTED\tUma versão mais nova dos Inicializadores Zandolir já está instalada' \
  <(msiinfo export "$out/atual.msi" LaunchCondition)
expect "still the newer version alone" [ "$(entries)" = "$new_code $newer" ]

echo "== uninstall removes programs and shortcuts, keeps the path files and c:\\zandolir"
code=$(msiexec "$out/remocao.log" /x 'Z:'"${out//\//\\}"'\nova.msi')
expect "exit code 0 (was $code)" [ "$code" = 0 ]
expect "no program left" [ -z "$(installed_programs)" ]
expect "no shortcut left" [ -z "$(shortcuts)" ]
expect "no uninstall entry" [ -z "$(entries)" ]
expect "no event source left" missing_source
expect "the path files unchanged" diff -r "$out/depois" "$zandolir"

"$wine" "$keeper" stop </dev/null >/dev/null 2>&1 || true  # with-wine.sh ends the session anyway
echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
