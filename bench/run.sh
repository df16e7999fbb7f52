#!/usr/bin/env bash
# Times the program against the linear algebra it cannot avoid, for the benchmark stacks at a
# range of order counts, and writes bench/results/bench.{md,tsv,png}; with perf present, also a
# profile of the in-memory solve at N = 161 (bench/results/profile.md).
#
#   bench/run.sh                 everything (about ten minutes on 8 cores)
#   BENCH_SIZES="11 21" BENCH_STACKS=lamellar BENCH_PROFILE=0 BENCH_OUT=/tmp/b bench/run.sh   a quick look
#
# Needs cmake, g++, hyperfine and gnuplot; perf and GNU time for the profile (`make bench` installs
# them from Debian's packages and runs this script).
# BENCH_SECONDS: least time spent on the in-memory solves of one point (default 2);
# BENCH_OUT: where the results go (default bench/results).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
out=${BENCH_OUT:-$root/bench/results}
sizes=${BENCH_SIZES:-"11 21 41 81 161 321"}
stacks=${BENCH_STACKS:-"lamellar film5 slanted"}
seconds=${BENCH_SECONDS:-2}
profile=${BENCH_PROFILE:-1}
# The largest size is for the unslanted stacks only: a slanted layer's eigenproblem is 4N wide.
slanted_max=161

for tool in cmake hyperfine gnuplot; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (apt-get install $tool)" >&2; exit 2; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target vexint vexint_bench >/dev/null
vexint=$build/vexint
bench=$build/bench/vexint_bench

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

date_utc=$(date -u '+%Y-%m-%d %H:%M UTC')
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
cores=$(nproc)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)

# Minimum time of a command run as a process, by hyperfine (the program ends a completed run
# with status 1, so exit statuses are not checked here but by the caller).
process_min() {
  hyperfine -N -i --style none --warmup 1 --min-runs 3 --export-csv "$work/h.csv" "$@" </dev/null >/dev/null 2>&1
  awk -F, 'NR == 2 { print $7 }' "$work/h.csv"
}

# Start-up alone: the banner, then no "vexint.ctr" (status 29).
mkdir -p "$work/empty"

# The OpenBLAS kernel that the program runs with, as the library reports it at start, and the
# one the library picks for this processor when the environment forces none (OPENBLAS_CORETYPE
# forces one; the figures depend on it by a fifth and more at a few hundred orders).
blas_kernel() {
  (cd "$work/empty" && { "$@" OPENBLAS_VERBOSE=2 "$vexint" </dev/null 2>&1 >/dev/null || true; } | sed -n 's/^Core: //p' | head -1)
}
kernel=$(blas_kernel env)
kernel_own=$(blas_kernel env -u OPENBLAS_CORETYPE)
if [[ -n ${OPENBLAS_CORETYPE:-} ]]; then
  kernel_note="${kernel:-unknown} kernels, forced by OPENBLAS_CORETYPE=$OPENBLAS_CORETYPE (the library's own choice here: ${kernel_own:-unknown})"
else
  kernel_note="${kernel:-unknown} kernels, the library's own choice"
fi
startup=$(cd "$work/empty" && process_min "$vexint")

# Peak resident set (KiB) and minor page faults of one run of a command, "NA NA" without GNU time.
memory_of() {
  if [[ -x /usr/bin/time ]]; then
    { /usr/bin/time -f '%M %R' "$@" </dev/null 2>&1 >/dev/null || true; } | tail -1
  else
    echo "NA NA"
  fi
}
read -r startup_rss startup_faults <<<"$(cd "$work/empty" && memory_of "$vexint")"

tsv=$out/bench.tsv
{ printf 'process_min\t%s\tprocess_output\tprocess_ree0\tpeak_rss_kib\tminor_faults\tarray_bytes\teigen_bytes\tload1\n' "$("$bench" --header)"; } >"$tsv"

for stack in $stacks; do
  if ! "$bench" census "$stack" 11 >/dev/null 2>&1; then
    echo "run.sh: no stack '$stack' in this build, skipped" >&2
    continue
  fi
  for n in $sizes; do
    [[ $stack == slanted && $n -gt $slanted_max ]] && continue
    dir=$work/$stack-$n
    mkdir -p "$dir"
    # Results to files when the program can write them, else to the console. A completed run
    # ends with status 1 and leaves its summary line in results.txt or its lines on the console.
    proc=NA
    mode=NA
    ree0=NA
    for try in files console; do
      args=$("$bench" write "$stack" "$n" "$dir" $([[ $try == console ]] && echo console))
      status=0
      { (cd "$dir" && "$vexint" $args </dev/null >"$work/console.txt" 2>&1) || status=$?; } 2>/dev/null
      completed=false
      if [[ $status -eq 1 ]]; then
        if [[ $try == files ]]; then
          [[ -s $dir/results.txt ]] && completed=true
        else
          grep -q 'R_TEE' "$work/console.txt" && completed=true
        fi
      fi
      if $completed; then
        # The zeroth order's REE as the run wrote it, to compare with the in-memory solve's.
        if [[ $try == files ]]; then
          ree0=$(awk '$2 == 0 { print $3; exit }' "$dir/results.txt")
        else
          ree0=$(tr -d '\r' <"$work/console.txt" | awk '/Diffraction Order = +0$/ { getline; print $3; exit }')
        fi
        proc=$(cd "$dir" && process_min "$vexint" $args)
        mode=$try
        break
      fi
    done
    rss=NA
    faults=NA
    [[ $mode != NA ]] && read -r rss faults <<<"$(cd "$dir" && memory_of "$vexint" $args)"
    row=$("$bench" time "$stack" "$n" "$seconds")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$proc" "$row" "$mode" "$ree0" "$rss" "$faults" \
      "$("$bench" footprint "$stack" "$n")" "$(cut -d' ' -f1 /proc/loadavg)" >>"$tsv"
    echo "$row" | cut -f1-6 | sed "s/^/process $proc  /" >&2
  done
done

# Least-squares exponent of t ~ N^p over the rows of one stack with N >= nmin.
slope() { # column nmin stack
  awk -F'\t' -v c="$1" -v nmin="$2" -v s="$3" '
    NR > 1 && $2 == s && $3 >= nmin && $c != "NA" && $c > 0 {
      x = log($3); y = log($c); n++; sx += x; sy += y; sxx += x * x; sxy += x * y }
    END { if (n < 2) print "–"; else printf "%.2f", (n * sxy - sx * sy) / (n * sxx - sx * sx) }' "$tsv"
}

md=$out/bench.md
{
  echo "# Run time against the linear-algebra floor"
  echo
  echo "$date_utc, $cores cores ($cpu), commit $commit; sequential OpenBLAS with its $kernel_note;"
  load_rows=$(awk -F'\t' 'NR > 1 { if (n++ == 0 || $22 < lo) lo = $22; if ($22 > hi) hi = $22 } END { printf "%s to %s", lo, hi }' "$tsv")
  echo "load average $load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end, one-minute load"
  echo "$load_rows over the rows (column load1 of bench.tsv; the machine is shared)."
  echo
  echo "- process: one run of \`vexint\` as a process (control files read, summary line appended to a"
  echo "  result file; \"(console)\" marks a program that could not write result files, timed with its"
  echo "  results on the console), minimum over hyperfine's runs; start-up alone (banner, then no control"
  echo "  file): $(printf '%.4f' "$startup") s."
  echo "- cold solve: the first in-memory solve of a fresh process, every page of its memory touched for the"
  echo "  first time (after a 11-order solve that sets up the BLAS)."
  echo "- in-memory: the stack driver's whole solve without files, run arrays allocated and freed each time,"
  echo "  freed memory kept by malloc; minimum over repeated solves."
  echo "- floor: the solve's own ZGEEVX, ZGESV and ZGEMM calls, timed on their operands inside the solve,"
  echo "  plus a ZGEMM on the operands of each plain-loop product. \`per-order\` is the part of the floor"
  echo "  spent in ZGEMMs with a factor that is one 2x2 block per order (diagonal included): work that"
  echo "  O(N^2) loops would do."
  echo
  echo "| stack | N | process s | cold solve s | in-memory s | floor s | process / floor | in-memory / floor | eigen % of floor | per-order % of floor |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  awk -F'\t' 'NR > 1 {
      p = ($1 == "NA") ? "n/a" : sprintf("%.4g%s", $1, ($16 == "console") ? " (console)" : "")
      pr = ($1 == "NA") ? "n/a" : sprintf("%.2f", $1 / $8)
      printf "| %s | %d | %s | %.4g | %.4g | %.4g | %s | %.2f | %.0f | %.0f |\n",
             $2, $3, p, $5, $6, $8, pr, $6 / $8, 100 * $9 / $8, 100 * $12 / $8 }' "$tsv"
  echo
  # The run and the in-memory solve must compute the same stack: the console shows 5 digits.
  awk -F'\t' 'NR > 1 && $17 != "NA" {
      n++; d = $17 - $15; if (d < 0) d = -d
      if (d > 1e-4 * $15) { bad++; printf "**Mismatch**: %s at N = %d, the run gives REE(0) = %s, the in-memory solve %s.\n\n", $2, $3, $17, $15 } }
    END { if (n && !bad) printf "The zeroth order'"'"'s REE of each run agrees with the in-memory solve'"'"'s (relative 1e-4).\n\n" }' "$tsv"
  echo "Memory of one run of the program: peak resident set and minor page faults (GNU time); the"
  echo "run's part is the peak less the start-up's ($(awk -v k="$startup_rss" 'BEGIN { if (k == "NA") print "n/a"; else printf "%.1f MiB", k / 1024 }'),"
  echo "$startup_faults faults), the bound 1.5 times the run's arrays plus its largest layer's eigen-problem."
  echo
  echo "| stack | N | peak RSS MiB | run's part MiB | bound MiB | run's part / bound | minor faults |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  awk -F'\t' -v s0="$startup_rss" 'NR > 1 {
      b = 1.5 * ($20 + $21) / 1048576
      if ($18 == "NA" || s0 == "NA") { printf "| %s | %d | n/a | n/a | %.1f | n/a | n/a |\n", $2, $3, b; next }
      part = ($18 - s0) / 1024
      printf "| %s | %d | %.1f | %.1f | %.1f | %.2f | %d |\n", $2, $3, $18 / 1024, part, b, part / b, $19 }' "$tsv"
  echo
  echo "Growth with N: exponent p of a least-squares fit t ~ N^p."
  echo
  echo "| stack | process, all N | in-memory, all N | floor, all N | process, N >= 81 | in-memory, N >= 81 | floor, N >= 81 |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  for stack in $(awk -F'\t' 'NR > 1 { print $2 }' "$tsv" | uniq); do
    echo "| $stack | $(slope 1 0 "$stack") | $(slope 6 0 "$stack") | $(slope 8 0 "$stack") |" \
         "$(slope 1 81 "$stack") | $(slope 6 81 "$stack") | $(slope 8 81 "$stack") |"
  done
  echo
  echo "Plot: bench.png. Raw rows (seconds): bench.tsv."
} >"$md"

# One data block per stack for gnuplot.
awk -F'\t' 'NR > 1 { if ($2 != last && NR > 2) printf "\n\n"; last = $2; print }' "$tsv" >"$work/plot.dat"
blocks=$(awk -F'\t' 'NR > 1 { print $2 }' "$tsv" | uniq | tr '\n' ' ')
# (gnuplot warns of a stack without process times while the program cannot run whole points)
gnuplot 2> >(grep -v 'no valid points' >&2) <<EOF
set terminal pngcairo size 1000,700 font "sans,11"
set output "$out/bench.png"
set title "vexint: run time against the linear-algebra floor ($date_utc, $cores cores)"
set logscale xy
set xlabel "N (orders)"
set ylabel "time (s)"
set key top left
set grid
set datafile missing "NA"
names = "$blocks"
plot for [i=1:words(names)] "$work/plot.dat" index (i-1) using 3:1 with linespoints lc i dt 1 pt 7 title word(names,i)." process", \
     for [i=1:words(names)] "$work/plot.dat" index (i-1) using 3:6 with linespoints lc i dt 2 pt 5 title word(names,i)." in-memory", \
     for [i=1:words(names)] "$work/plot.dat" index (i-1) using 3:8 with linespoints lc i dt 3 pt 4 title word(names,i)." floor"
EOF

[[ $profile == 1 ]] || exit 0
if ! command -v perf >/dev/null; then
  echo "run.sh: perf is missing, no profile" >&2
  exit 0
fi

# Where the in-memory solve spends its time at N = 161, beyond the floor.
pn=161
pmd=$out/profile.md
{
  echo "# Profile of the in-memory solve at N = $pn"
  echo
  echo "$date_utc, $cores cores, commit $commit; OpenBLAS with its $kernel_note. Self time by symbol (perf,"
  echo "symbols above 0.5 %) over repeated solves with freed memory kept by malloc; memory figures from one run"
  echo "of the program."
} >"$pmd"
for stack in $(awk -F'\t' 'NR > 1 { print $2 }' "$tsv" | uniq); do
  reps=$(awk -F'\t' -v s="$stack" -v n=$pn '$2 == s && $3 == n { r = int(10 / $6); print (r < 3) ? 3 : r }' "$tsv")
  [[ -n $reps ]] || continue
  perf record -q -F 999 -o "$work/perf.data" "$bench" loop "$stack" $pn "$reps" >/dev/null 2>&1
  dir=$work/$stack-$pn
  mode=$(awk -F'\t' -v s="$stack" -v n=$pn '$2 == s && $3 == n { print $16 }' "$tsv")
  memline="- one run of the program: not measured."
  if [[ $mode != NA && -x /usr/bin/time ]]; then
    args=$("$bench" write "$stack" $pn "$dir" $([[ $mode == console ]] && echo console))
    # Minor page faults and peak resident set of one run of the program (which ends with status 1).
    mem=$(cd "$dir" && { /usr/bin/time -f '%R %M' "$vexint" $args </dev/null 2>&1 >/dev/null || true; } | tail -1)
    rss_kib=${mem#* }
    memline="- one run of the program: ${mem% *} minor page faults, peak resident set $((rss_kib / 1024)) MiB ($((rss_kib / 4)) pages of 4 KiB)."
  fi
  {
    echo
    echo "## $stack ($reps solves)"
    echo
    awk -F'\t' -v s="$stack" -v n=$pn '$2 == s && $3 == n {
      printf "- in-memory %.4g s (cold %.4g s), floor %.4g s: eigen %.4g, LU solves %.4g, ZGEMM %.4g (of which per-order factor %.4g);\n", $6, $5, $8, $9, $10, $11, $12
      printf "  plain-loop products %.4g s in the solve against %.4g s as ZGEMM.\n", $13, $14 }' "$tsv"
    echo "$memline"
    echo
    echo '```'
    perf report -i "$work/perf.data" --no-children --sort dso,symbol --percent-limit 0.5 --stdio 2>/dev/null \
      | grep -E '^ +[0-9]' | sed 's/ *$//'
    echo '```'
  } >>"$pmd"
done
