#!/usr/bin/env bash
# The fixed cost of a small run: the program on examples/lamellar_conical at 11 orders with its
# results to files (a point of a sweep), and a run that stops at its unreadable wavelength
# (status 14), each timed by hyperfine (20 warm-up runs, then the median of 300), beside
# /bin/true, which times the start of any process on this machine at its present load.
# Prints one markdown table row per program; the machine is shared, so compare builds in one go.
#
#   bench/startup.sh [PROGRAM ...]        default: build/vexint
#
# STARTUP_RUNS: timed runs per figure (default 300). Needs hyperfine; GNU time for page faults.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${STARTUP_RUNS:-300}
programs=("$@")
[[ ${#programs[@]} -gt 0 ]] || programs=("$root/build/vexint")
for i in "${!programs[@]}"; do programs[i]=$(realpath "${programs[i]}"); done
command -v hyperfine >/dev/null || { echo "startup.sh: hyperfine is missing (apt-get install hyperfine)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/lamellar_conical" "$work/ok"
# 11 orders, results to a summary file, no trace.
sed -i 's/^-10 /-5  /; s/^10  /5   /' "$work/ok/input.txt"
sed -i 's/^F          lfout/T          lfout/; s/^T          l_info/F          l_info/' "$work/ok/outctl.txt"
cp -r "$work/ok" "$work/fail"
sed -i 's/^0.6328 /0.6x28 /' "$work/fail/input.txt"

# Median and minimum in milliseconds of a command run in a directory.
timed() { # dir command...
  (cd "$1" && shift && hyperfine -N -i --style none --warmup 20 -r "$runs" --export-csv "$work/h.csv" \
     "$*" </dev/null >/dev/null 2>&1)
  awk -F, 'NR == 2 { printf "%.2f | %.2f", 1000 * $4, 1000 * $7 }' "$work/h.csv"
}

faults() { # dir command...
  if [[ -x /usr/bin/time ]]; then
    (cd "$1" && shift && { /usr/bin/time -f '%R' "$@" </dev/null 2>&1 >/dev/null || true; } | tail -1)
  else
    echo n/a
  fi
}

echo "| program | 11 orders: median ms | min ms | failing run: median ms | min ms | page faults (11 orders, failing) | load |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for p in "${programs[@]}" /bin/true; do
  args=(0.6328 0 1)
  [[ $p == /bin/true ]] && args=()
  ok=$(timed "$work/ok" "$p" "${args[@]}")
  fail=$(timed "$work/fail" "$p" "${args[@]}")
  echo "| $p | $ok | $fail | $(faults "$work/ok" "$p" "${args[@]}"), $(faults "$work/fail" "$p" "${args[@]}") | $(cut -d' ' -f1 /proc/loadavg) |"
done
