#!/bin/sh
# Runs the program on every shipped example under valgrind's memcheck: each run must end
# normally (status 1) with no invalid access, no uninitialised read and no leaked block.
# Usage: valgrind_examples.sh PROGRAM EXAMPLES_DIR
set -u
program=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for dir in "$examples"/*/; do
  [ -f "$dir/vexint.ctr" ] || continue
  name=$(basename "$dir")
  cp -r "$dir" "$work/$name"
  (cd "$work/$name" && valgrind --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect -q "$program" </dev/null >out.txt 2>memcheck.txt)
  status=$?
  if [ "$status" -ne 1 ]; then
    echo "$name: status $status"
    cat "$work/$name/memcheck.txt"
    failed=1
  else
    echo "$name: clean"
  fi
done
exit $failed
