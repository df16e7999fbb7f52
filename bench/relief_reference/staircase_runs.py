#!/usr/bin/env python3
"""Runs the staircase equivalents of the case table on a grid of slice counts and order counts,
appending the efficiencies of the propagating orders to raw.tsv (runs already there are skipped).

usage: staircase_runs.py VEXINT [CASE ...]   (4 runs at a time)
"""
import math
import os
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES, BY_NAME, depth  # noqa: E402
from relief import run, staircase_stack, propagating  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RAW = os.path.join(HERE, "raw.tsv")
NMAX = [40, 60, 80, 100]  # 81 .. 201 orders
NMAX_FINE = 60  # the order count (121) of the finer slicings


def base_slices(c):
    return min(32, max(8, math.ceil(40 * depth(c) / c['lam'])))


# Cases whose TM references need more orders to settle the 1/N tail: 241 and 281 as well.
EXTENDED = {"cos_resist", "cos_si_b", "film_resist_metal", "film_resist_thick2", "film_resist_repro",
            "film_n2_glass", "cos_si_con", "cos_si_a", "cos_glass_inv"}


def nmax_of(c):
    return NMAX + [120, 140] if c['name'] in EXTENDED else NMAX


# Cases whose TM references need a finer slicing as well: 32 M0 slices from 161 orders on.
FINER = {"film_resist_repro", "film_resist_thick2", "cos_si_b", "film_resist_metal"}


def slicings(c, n):
    """The slice counts run at the order count 2 n + 1."""
    m0 = base_slices(c)
    levels = 6 if c['name'] in FINER and n >= 80 else 5
    return [m0 * 2 ** k for k in range(levels)]


def grid(c):
    m0 = base_slices(c)
    if full_grid(c):
        return [(n, m) for n in nmax_of(c) for m in slicings(c, n)]
    return [(n, m) for n in NMAX for m in (m0, 2 * m0, 4 * m0)] + [(NMAX_FINE, 8 * m0), (NMAX_FINE, 16 * m0)]


def full_grid(c):
    """Shallow reliefs get every slice count at every order count: their TM values at fine
    slicings still move with the order count, so the slice limit is taken per order count."""
    return base_slices(c) <= 12


def done():
    s = set()
    if os.path.exists(RAW):
        for line in open(RAW):
            v = line.split("\t")
            s.add((v[0], int(v[1]), int(v[2])))
    return s


def main():
    binary = os.path.abspath(sys.argv[1])
    names = sys.argv[2:] or [c['name'] for c in CASES]
    have = done()
    jobs = [(BY_NAME[nm], n, m) for nm in names for n, m in grid(BY_NAME[nm])
            if (nm, n, m) not in have]
    jobs.sort(key=lambda j: -(j[1] ** 3) * j[2])
    lock = threading.Lock()

    def one(job):
        c, n, m = job
        r = run(binary, c, staircase_stack(c, m), n)
        with lock:
            with open(RAW, "a") as f:
                if r['status'] != 1:
                    f.write("%s\t%d\t%d\t%d\tNA\n" % (c['name'], n, m, r['status']))
                for o in propagating(c, n):
                    e = r['eff'].get(o)
                    if r['status'] == 1 and e is not None:
                        f.write("%s\t%d\t%d\t%d\t%d\t%s\n" % (c['name'], n, m, r['status'], o,
                                                             "\t".join(repr(x) for x in e)))
            print(c['name'], n, m, r['status'], flush=True)

    with ThreadPoolExecutor(4) as ex:
        list(ex.map(one, jobs))


if __name__ == "__main__":
    main()
