#!/usr/bin/env python3
"""Checks a vexint binary's relief runs against the staircase reference.

usage: check.py VEXINT [--unrefused BIN] [--orders 21,41,81,121] [--out FILE.md] [--tsv FILE]

Every case of the table runs at each order count. A completed run (status 1) is compared with
the reference directly; a refused one (status 210, 212, 213) is compared through the same run of
the unrefused build (build_unrefused.sh: the relief method of the tree with its refusals switched off),
which gives what the method would have delivered. Verdicts, taking the reference's error bar
against the run:
  WRONG      a completed run surely off by more than 1e-3 (or not finite),
  LOST       a refused run whose results would surely have been right to 1e-4,
  ok         a completed run surely within 1e-3, a refused one surely off by 1e-4 or more,
  undecided  the reference's error bar straddles the threshold.
"""
import argparse
import os
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from cases import CASES  # noqa: E402
from relief import run, relief_stack  # noqa: E402

WRONG = 1e-3
RIGHT = 1e-4


def load_reference():
    ref = {}
    lines = open(os.path.join(HERE, "reference.tsv")).read().splitlines()
    for line in lines[1:]:
        v = line.split("\t")
        ref.setdefault(v[0], {})[int(v[1])] = ([float(x) for x in v[2:10]], [float(x) for x in v[10:18]])
    return ref


def deviation(eff, ref, nmax):
    """Over the orders that carry power and all eight efficiencies: the largest |efficiency -
    reference|, the largest reference error, and bounds of the true deviation: it surely
    exceeds `lo` (largest |difference| - error) and surely stays below `hi` (largest
    |difference| + error). All None when the run gave no numbers, nan when they are not finite."""
    if not eff:
        return None, None, None, None
    dev = err = lo = hi = 0.0
    for o, (r, e) in ref.items():
        got = eff.get(o) if abs(o) <= nmax else [0.0] * 8  # an order outside the run's range
        if got is None or any(x != x for x in got):
            nan = float('nan')
            return nan, nan, nan, nan
        for x, y, z in zip(got, r, e):
            d = abs(x - y)
            dev, err = max(dev, d), max(err, z)
            lo, hi = max(lo, d - z), max(hi, d + z)
    return dev, err, lo, hi


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--unrefused", default="/tmp/vexint_unrefused/build/vexint")
    ap.add_argument("--orders", default="21,41,81,121")
    ap.add_argument("--out")
    ap.add_argument("--tsv")
    a = ap.parse_args()
    binary = os.path.abspath(a.binary)
    counts = [int(x) for x in a.orders.split(",")]
    ref = load_reference()
    cases = [c for c in CASES if c['name'] in ref]
    jobs = [(c, n) for c in cases for n in counts]

    def one(job):
        c, n = job
        nmax = (n - 1) // 2
        stack = relief_stack(c)
        r = run(binary, c, stack, nmax)
        u = run(a.unrefused, c, stack, nmax) if a.unrefused else None
        return c, n, r, u

    with ThreadPoolExecutor(4) as ex:
        results = list(ex.map(one, jobs))

    rows = []
    wrong, lost, judged = [], [], 0
    for c, n, r, u in results:
        nmax = (n - 1) // 2
        cref = ref[c['name']]
        own = deviation(r['eff'], cref, nmax)
        unref = deviation(u['eff'], cref, nmax) if u else (None,) * 4
        # What the method gives at this count: the run itself when it completed, else the
        # unrefused build's run.
        dev, err, lo, hi = own if r['status'] == 1 else unref
        own_dev, u_dev = own[0], unref[0]
        energy = r['err'] if r['status'] == 1 else (u['err'] if u else None)
        e_max = max(abs(energy[0]), abs(energy[1])) if energy else float('nan')
        same = ""
        if r['status'] == 1 and u and u['status'] == 1 and own_dev is not None and u_dev is not None:
            d = max(abs(x - y) for o in r['eff'] for x, y in zip(r['eff'][o], u['eff'].get(o, r['eff'][o])))
            same = "%.0e" % d if d > 1e-9 else ""
        verdict = ""
        # A verdict needs the reference's error bar on the right side of the threshold: a
        # completed run is wrong when even the nearest value the reference allows is off by more
        # than 1e-3 (a nan is wrong), a refused one right when even the farthest is within 1e-4.
        if dev is not None:
            if r['status'] == 1 and not lo <= WRONG:
                verdict = "WRONG"
                wrong.append((c['name'], n, dev))
            elif r['status'] != 1 and hi < RIGHT:
                verdict = "LOST"
                lost.append((c['name'], n, dev))
            elif r['status'] == 1 and hi <= WRONG or r['status'] != 1 and not lo < RIGHT:
                verdict = "ok"
            else:
                verdict = "undecided"
            if verdict != "undecided":
                judged += 1
        rows.append((c['name'], c['family'], n, r['status'], energy, e_max, dev, err, verdict, same))

    def f(x):
        return "-" if x is None else ("nan" if x != x else "%.1e" % x)

    lines = ["| case | family | N | status | Error_TE | Error_TM | true error | ref. error | verdict | vs unrefused |",
             "|---|---|---:|---:|---:|---:|---:|---:|---|---|"]
    for name, fam, n, st, energy, e_max, dev, err, verdict, same in rows:
        lines.append("| %s | %s | %d | %d | %s | %s | %s | %s | %s | %s |" % (
            name, fam, n, st, f(energy[0]) if energy else "-", f(energy[1]) if energy else "-",
            f(dev), f(err), verdict, same))
    lines.append("")
    lines.append("binary: %s" % binary)
    lines.append("runs: %d, decided by the reference's error bars: %d" % (len(rows), judged))
    lines.append("completed but off by more than %.0e: %d %s" % (
        WRONG, len(wrong), ", ".join("%s@%d (%.1e)" % w for w in sorted(wrong, key=lambda w: -w[2]))))
    lines.append("refused but right to %.0e: %d %s" % (
        RIGHT, len(lost), ", ".join("%s@%d (%.1e)" % w for w in sorted(lost, key=lambda w: w[2]))))
    # What the energy error says about the true error: runs grouped by their largest |Error|,
    # with the largest true error among those whose reference is good enough to tell.
    lines.append("")
    lines.append("| largest abs(Error_TE, Error_TM) | runs | statuses | largest true error (reference error below half of it, or below 2e-5) |")
    lines.append("|---|---:|---|---:|")
    edges = [1e-14, 1e-12, 1e-10, 1e-8, 1e-6, 1e-4, 1e-2, float('inf')]
    lo_edge = 0.0
    for hi_edge in edges:
        sel = [x for x in rows if x[5] == x[5] and lo_edge <= x[5] < hi_edge]
        told = [x[6] for x in sel if x[6] is not None and x[6] == x[6] and x[7] is not None
                and (x[7] <= 2e-5 or x[7] <= x[6] / 2)]
        st = {}
        for x in sel:
            st[x[3]] = st.get(x[3], 0) + 1
        lines.append("| %.0e .. %.0e | %d | %s | %s |" % (lo_edge, hi_edge, len(sel),
                     ", ".join("%d: %d" % kv for kv in sorted(st.items())), f(max(told)) if told else "-"))
        lo_edge = hi_edge
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if a.out:
        with open(a.out, "w") as fo:
            fo.write(text)
    if a.tsv:
        with open(a.tsv, "w") as fo:
            fo.write("case\tfamily\tN\tstatus\tError_TE\tError_TM\ttrue_error\tref_error\tverdict\n")
            for name, fam, n, st, energy, e_max, dev, err, verdict, same in rows:
                fo.write("%s\t%s\t%d\t%d\t%s\t%s\t%s\t%s\t%s\n" % (
                    name, fam, n, st, repr(energy[0]) if energy else "NA", repr(energy[1]) if energy else "NA",
                    repr(dev) if dev is not None else "NA", repr(err) if err is not None else "NA", verdict))


if __name__ == "__main__":
    main()
