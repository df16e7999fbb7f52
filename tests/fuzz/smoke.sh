#!/bin/sh
# Smoke run of one fuzz target: smoke.sh BINARY SEED_DIR SECONDS
# Fuzzes a scratch copy of the seeds, so the repository is never modified. A crash, a sanitizer
# report, a leak or an input running over 10 s fails the run; its input is kept in the current
# directory (crash-*, leak-*, timeout-*) to be replayed with `BINARY FILE`.
set -eu
binary=$1
seeds=$2
seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$seeds"/. "$work"/
"$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$PWD/" "$work"
