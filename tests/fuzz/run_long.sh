#!/bin/sh
# Longer fuzzing run of one target: tests/fuzz/run_long.sh TARGET SECONDS
# Builds build-fuzz when needed and fuzzes a working corpus kept in build-fuzz/fuzz-work/TARGET/
# (first seeded from tests/fuzz/corpus/TARGET, grown by every later run; the repository's seeds
# are not modified). Findings (crash-*, leak-*, timeout-*, oom-*) land in
# build-fuzz/fuzz-work/TARGET/findings/; replay one with `build-fuzz/tests/fuzz/TARGET FILE`.
# FUZZ_WORKERS (default 1) above 1 runs that many fuzzing processes (libFuzzer's fork mode); keep
# it at 2 or less on a shared machine. tests/fuzz/TARGET.dict, when present, is the target's
# dictionary. Further arguments go to libFuzzer as they stand.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
seeds=$root/tests/fuzz/corpus/$target
if [ ! -d "$seeds" ]; then
  echo "$0: no fuzz target $target (no $seeds)" >&2
  exit 2
fi
make -C "$root" fuzz-build JOBS="${JOBS:-4}" >/dev/null
work=$root/build-fuzz/fuzz-work/$target
mkdir -p "$work/corpus" "$work/findings"
cp -Rn "$seeds"/. "$work/corpus"/
# A dictionary of the target's input tokens, when it has one.
if [ -f "$root/tests/fuzz/$target.dict" ]; then
  set -- -dict="$root/tests/fuzz/$target.dict" "$@"
fi
workers=${FUZZ_WORKERS:-1}
if [ "$workers" -gt 1 ]; then
  set -- -fork="$workers" "$@"
fi
cd "$work"
exec "$root/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/findings/" "$@" corpus
