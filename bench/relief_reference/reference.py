#!/usr/bin/env python3
"""Reference efficiencies from the staircase runs in raw.tsv, extrapolated in slice count and
order count, each with an error estimate. Writes reference.tsv and prints a per-case summary.

Shallow reliefs (M0 <= 12): M0 .. 16 M0 slices at each of 81 .. 201 orders (up to 281 for
the cases of EXTENDED, and 32 M0 from 161 orders on for those of FINER); the limit in the order count per slice count, then the slice limit of
those, and the other way round; the mean of the two (analyse_full). Deeper reliefs: the slice
limit at 121 orders over M0 .. 16 M0 slices, plus the correction from 121 orders to the limit
in the order count taken from the 4 M0 slicing at 81 .. 201 orders, whose change against the
2 M0 slicing is added to the error (analyse).
Slice limits: smooth crests converge as M^-1.5, straight segments as M^-2 (m_limit). Order
limits: staircase TM converges as 1/N (n_limit). The error of an efficiency is the sum of the
estimates of both steps.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from cases import CASES  # noqa: E402
from staircase_runs import NMAX, NMAX_FINE, base_slices, full_grid, nmax_of, slicings  # noqa: E402

Q = ["REE", "REM", "RME", "RMM", "TEE", "TEM", "TME", "TMM"]


def load_raw():
    data = {}
    for line in open(os.path.join(HERE, "raw.tsv")):
        v = line.rstrip("\n").split("\t")
        key = (v[0], int(v[1]), int(v[2]))
        d = data.setdefault(key, {})
        if v[4] == "NA":
            d['status'] = int(v[3])
            continue
        d[int(v[4])] = [float(x) for x in v[5:13]]
    return data


def n_limit(v):
    """Limit in the order count of values v {n: value} (n: the largest order of a run), and its
    error estimate, from the three largest counts.
    Staircase TM values converge as 1/N (the corners of the thin slices), lossless or not: the
    last two counts are extrapolated as a + b/N. The error is 1.5 times the change of that
    limit from the pair before (which covers a 1/N^2 convergence as well)."""
    n1, n2, n3 = sorted(v)[-3:]
    N1, N2, N3 = (2 * n + 1 for n in (n1, n2, n3))
    a23 = (N3 * v[n3] - N2 * v[n2]) / (N3 - N2)
    a12 = (N2 * v[n2] - N1 * v[n1]) / (N2 - N1)
    return a23, 1.5 * abs(a23 - a12)


def m_limit(e):
    """Limit in the slice count of values e at M0 .. 16 M0 (doubling) and its error estimate.
    Smooth profiles converge as M^-1.5 (the slices at a rounded crest), profiles of straight
    segments as M^-2: the last three are extrapolated with their observed order (Aitken), the
    error is the change from the three before plus half the spread of the fixed-order (1.5, 2)
    extrapolations of the last pair."""
    def aitken(a, b, c):
        d1, d2 = b - a, c - b
        if d1 == 0 or d2 == 0 or d1 * d2 < 0 or abs(d2 / d1) > 0.6 or abs(d2 / d1) < 0.1:
            return None
        return c - d2 * d2 / (d2 - d1)
    d = e[-1] - e[-2]
    r2 = e[-1] + d / 3
    r15 = e[-1] + d / (2 ** 1.5 - 1)
    a = aitken(*e[-3:])
    b = aitken(*e[-4:-1])
    if a is None:
        # no regular convergence: the last value, off by up to twice the last change
        return e[-1], 2 * abs(d) + abs(e[-2] - e[-3])
    err = abs(r15 - r2) / 2 + (abs(a - b) if b is not None else abs(d))
    return a, err


def analyse_full(c, data):
    """Every slice count at every order count, extrapolated both ways round: the limit in the
    order count at each slice count, then the slice limit of those; and the slice limit at each
    order count, then the limit of those in the order count. Each has an error (slice error
    plus the larger order-count error of the two finest slicings or largest counts); the
    reference is the mean of the two, its error the mean error plus half their distance."""
    m0 = base_slices(c)
    name = c['name']
    ns = nmax_of(c)
    ms = slicings(c, ns[-1])  # the finest slicings run at the largest order counts only
    runs = {(n, m): data.get((name, n, m)) for n in ns for m in slicings(c, n)}
    if any(r is None or 'status' in r for r in runs.values()):
        return None
    full_ns = [n for n in ns if (n, ms[-1]) in runs]  # the counts that have every slicing
    ref, err = {}, {}
    em_max = en_max = 0.0
    for o in runs[(ns[-1], ms[0])]:
        r, e = [], []
        for q in range(8):
            # orders first, then slices
            lim = [n_limit({n: runs[(n, m)][o][q] for n in ns if (n, m) in runs}) for m in ms]
            a1, em1 = m_limit([x[0] for x in lim])
            en1 = max(lim[-1][1], lim[-2][1])
            # slices first, then orders
            lim = {n: m_limit([runs[(n, m)][o][q] for m in ms]) for n in full_ns}
            a2, en2 = n_limit({n: lim[n][0] for n in full_ns})
            em2 = max(lim[full_ns[-1]][1], lim[full_ns[-2]][1])
            r.append((a1 + a2) / 2)
            e.append((em1 + en1 + em2 + en2) / 2 + abs(a1 - a2) / 2)
            em_max, en_max = max(em_max, (em1 + em2) / 2), max(en_max, (en1 + en2) / 2)
        ref[o], err[o] = r, e
    info = dict(m0=m0, err=max(max(x) for x in err.values()), err_n=en_max, err_m=em_max)
    return ref, err, info


def analyse(c, data):
    """Returns (ref {order: [8]}, err {order: [8]}, info) or None when runs are missing.

    The slice limit is taken at 121 orders over M0 .. 16 M0 slices; the order-count correction
    (limit in N minus the value at 121 orders) from the 4 M0 slicing over 81 .. 201 orders, with
    its change against the 2 M0 slicing added to the error."""
    m0 = base_slices(c)
    name = c['name']
    if full_grid(c):
        return analyse_full(c, data)
    fine = [data.get((name, NMAX_FINE, m0 * 2 ** k)) for k in range(5)]
    seq = {m: [data.get((name, n, m)) for n in NMAX] for m in (2 * m0, 4 * m0)}
    if any(r is None or 'status' in r for r in fine):
        return None
    if any(r is None or 'status' in r for m in seq for r in seq[m]):
        return None
    ref, err = {}, {}
    em_max = en_max = 0.0
    for o in fine[0]:
        r, e = [], []
        for q in range(8):
            a, em = m_limit([f[o][q] for f in fine])
            corr = []
            for m in (4 * m0, 2 * m0):
                lim, el = n_limit({n: seq[m][i][o][q] for i, n in enumerate(NMAX)})
                corr.append((lim - seq[m][NMAX.index(NMAX_FINE)][o][q], el))
            en = corr[0][1] + abs(corr[0][0] - corr[1][0])
            r.append(a + corr[0][0])
            e.append(em + en)
            em_max, en_max = max(em_max, em), max(en_max, en)
        ref[o], err[o] = r, e
    info = dict(m0=m0, err=max(max(x) for x in err.values()), err_n=en_max, err_m=em_max)
    return ref, err, info


def main():
    data = load_raw()
    out = ["\t".join(["case", "order"] + Q + ["err_" + q for q in Q])]
    print("%-20s %4s %10s %10s %10s" % ("case", "M0", "err_M", "err_N", "err"))
    for c in CASES:
        a = analyse(c, data)
        if a is None:
            print("%-20s  (runs missing)" % c['name'])
            continue
        ref, err, info = a
        for o in sorted(ref):
            out.append("\t".join([c['name'], str(o)] + ["%.10e" % x for x in ref[o]] +
                                 ["%.2e" % x for x in err[o]]))
        print("%-20s %4d %10.2e %10.2e %10.2e" % (c['name'], info['m0'], info['err_m'], info['err_n'], info['err']))
    with open(os.path.join(HERE, "reference.tsv"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
