#!/bin/sh
# Builds the program of a commit of this repository with its relief refusals (statuses 210, 212,
# 213) switched off, so that the check can see what the relief method gives where a run is
# refused. Usage: build_unrefused.sh [COMMIT [OUTDIR]]; the binary is OUTDIR/build/vexint
# (default OUTDIR /tmp/vexint_unrefused).
set -eu
commit=${1:-HEAD}
out=${2:-/tmp/vexint_unrefused}
top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
rm -rf "$out"
mkdir -p "$out"
git -C "$top" archive "$commit" | tar -x -C "$out"
python3 - "$out" <<'PY'
import sys
top = sys.argv[1]
def patch(path, old, new):
    p = top + "/" + path
    s = open(p).read()
    if old not in s:
        sys.exit("pattern not found in %s: %s" % (path, old))
    open(p, "w").write(s.replace(old, new))
import os
if os.path.exists(top + "/driver/relief_checks.cpp"):
    # every refusal of driver/relief_checks.cpp becomes a no-op
    patch("driver/relief_checks.cpp", "[[noreturn]] void refuse_clearance() {", "void refuse_clearance() {")
    patch("driver/relief_checks.cpp", "namespace vexint {", "#define stop_run(...) ((void)0)\nnamespace vexint {")
else:
    patch("driver/stack_reader.cpp", "check_relief_range(run_, st_, k2_1, k2_2, std::max(depth, crest));", "")
    patch("driver/relief_clearance.hpp", "[[noreturn]] static void refuse();", "static void refuse();")
    patch("driver/relief_clearance.cpp", "void ReliefClearance::refuse() {", "void ReliefClearance::refuse() {\n    return;")
    patch("driver/results.cpp", "if (in.relief && !relief_balance_holds", "if (false && !relief_balance_holds")
    patch("driver/results.cpp", "if (in.relief && !in.lossless && !(in.relief_interface_error", "if (false && !(in.relief_interface_error")
PY
cmake -S "$out" -B "$out/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out/build" -j4 --target vexint >/dev/null
echo "$out/build/vexint"
