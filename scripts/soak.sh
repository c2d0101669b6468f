#!/usr/bin/env bash
# Runs the whole end-to-end suite N times in a row, each time in a Wine session
# of its own as scripts/test.sh runs it, and lists every failure with what the
# launcher did (the harness prints each failed test's runs: exit code, the
# windows shown, the path files present). Retries nothing.
#
#   scripts/soak.sh [N [CTEST-ARG...]]   # N defaults to 20; needs scripts/build.sh first
#   scripts/soak.sh 50 -R EveryProfile  # a part of the suite, more often
#
# Logs: build/soak/run-<i>.log and .xml; ends with 1 when any test failed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
shift || true
preset=${SOAK_PRESET:-$(scripts/windows-test-preset.sh)}
logs=$PWD/build/soak
rm -rf "$logs"
mkdir -p "$logs"
echo "soak: $runs runs of the end-to-end suite ($preset preset)"
start=$(date +%s)
for i in $(seq 1 "$runs"); do
  run_start=$(date +%s)
  # The display's open connections before and after tell whether programs
  # leak; Wine says why a program could get no window (no display driver, no
  # desktop).
  WINEDEBUG=-all,err+winediag,err+x11drv scripts/with-wine.sh bash -c '
    connections() { ls "/proc/$WITH_WINE_XVFB_PID/fd" | wc -l; }
    before=$(connections)
    preset=$1 log=$2
    shift 2
    ctest --preset "$preset" -L e2e --output-junit "$log.xml" "$@" >"$log.log" 2>&1 || true
    echo "Xvfb open files: $before before the run, $(connections) after it" >>"$log.log"
  ' soak "$preset" "$logs/run-$i" "$@" || true
  summary=$(grep -E "tests passed|tests failed" "$logs/run-$i.log" || echo "no result")
  echo "run $i/$runs: $summary ($(($(date +%s) - run_start)) s)"
done
python3 - "$logs" "$runs" "$(($(date +%s) - start))" <<'PY'
import sys, pathlib, xml.etree.ElementTree as ET
logs, runs, seconds = pathlib.Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
failures, total = [], 0
for i in range(1, runs + 1):
    path = logs / f"run-{i}.xml"
    if not path.exists():
        failures.append((i, "(the whole run)", "no results: see " + str(logs / f"run-{i}.log")))
        continue
    for case in ET.parse(path).getroot().iter("testcase"):
        total += 1
        if case.get("status") == "fail":
            out = case.findtext("system-out") or ""
            failures.append((i, case.get("name"), out))
print(f"soak: {runs} runs, {total} test runs, {len(failures)} failed, {seconds} s")
for run, name, out in failures:
    print(f"\n=== run {run}: {name}")
    lines = out.splitlines()
    print("\n".join(lines[-60:]))
sys.exit(1 if failures else 0)
PY
