"""Surface-relief stacks and their lamellar staircase equivalents, and running vexint on them.

A case is a dict:
  name, perd, lam, theta, phi (degrees), sup, sub (complex indices),
  layers: from the substrate up, each one of
    ('h', n, t)                      homogeneous layer of index n, thickness t
    ('r3', n1, n2, x0, y0)           cosine relief y = y0 cos(2 pi (x + x0) / perd)
    ('r2', n1, n2, [(x, y), ...])    polyline relief
  Relief heights are measured from the plane between the layer below (medium 1, index n1) and
  the layer above (medium 2, index n2), positive upwards (towards the superstrate).

The staircase: the corrugated height range [ymin, ymax] is cut into M slices of equal
thickness; slice k takes, at its mid-height y, medium 1 where the profile lies above y and
medium 2 elsewhere (type-4 lamellar layer). The homogeneous layers next to the plane lose what
the corrugation takes from them.
"""
import math
import os
import subprocess
import tempfile


def fmt(v):
    return repr(float(v))


def cfmt(n):
    n = complex(n)
    return "(%s,%s)" % (repr(n.real), repr(n.imag))


def profile_range(item):
    if item[0] == 'r3':
        y0 = abs(item[4])
        return -y0, y0
    ys = [p[1] for p in item[3]]
    return min(ys), max(ys)


def intervals_above(item, perd, y):
    """Sub-intervals of [0, perd) where the profile lies above height y (medium 1 there)."""
    out = []
    if item[0] == 'r3':
        x0, y0 = item[3], item[4]
        if y0 < 0:
            x0 += perd / 2
            y0 = -y0
        c = y / y0
        if c >= 1:
            return []
        if c <= -1:
            return [(0.0, perd)]
        a = math.acos(c) * perd / (2 * math.pi)
        out = [(-x0 - a, -x0 + a)]
    else:
        pts = item[3]
        for (x1, y1), (x2, y2) in zip(pts[:-1], pts[1:]):
            if x1 == x2:
                continue
            if x2 < x1:
                x1, y1, x2, y2 = x2, y2, x1, y1
            if y1 > y and y2 > y:
                out.append((x1, x2))
            elif y1 > y or y2 > y:
                xc = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
                out.append((x1, xc) if y1 > y else (xc, x2))
    # wrap into [0, perd)
    wrapped = []
    for a, b in out:
        if b - a >= perd:
            return [(0.0, perd)]
        s = math.floor(a / perd) * perd
        a, b = a - s, b - s
        if b <= perd:
            wrapped.append((a, b))
        else:
            wrapped.append((a, perd))
            wrapped.append((0.0, b - perd))
    wrapped.sort()
    merged = []
    for a, b in wrapped:
        if merged and a <= merged[-1][1] + 1e-15:
            merged[-1] = (merged[-1][0], max(merged[-1][1], b))
        elif b > a:
            merged.append((a, b))
    return merged


def slice_entry(item, perd, y, t):
    """Stack-file text of one slice at mid-height y, thickness t."""
    n1, n2 = item[1], item[2]
    iv = intervals_above(item, perd, y)
    covered = sum(b - a for a, b in iv)
    if covered <= 0:
        return homog(n2, t)
    if covered >= perd * (1 - 1e-15):
        return homog(n1, t)
    segs = []  # (material, right boundary)
    pos = 0.0
    for a, b in iv:
        if a > pos:
            segs.append((n2, a))
        segs.append((n1, b))
        pos = b
    if pos < perd:
        segs.append((n2, perd))
    lines = ["4", str(len(segs))]
    for n, xb in segs:
        lines += ["0", cfmt(n), fmt(xb)]
    lines.append(fmt(t))
    return "\n".join(lines) + "\n"


def homog(n, t):
    return "1\n0\n%s\n%s\n" % (cfmt(n), fmt(t))


def relief_entry(item):
    if item[0] == 'r3':
        return "3\n%s\n%s\n%s\n%s\n" % (cfmt(item[1]), cfmt(item[2]), fmt(item[3]), fmt(item[4]))
    pts = item[3]
    return "2\n%s\n%s\n%d\n" % (cfmt(item[1]), cfmt(item[2]), len(pts)) + \
        "".join("%s %s\n" % (fmt(x), fmt(y)) for x, y in pts)


def head(case, nlayer):
    return "1D_Stack\n%s\n%d\n0\n%s\n0.0\n0\n%s\n0.0\n" % (
        fmt(case['perd']), nlayer, cfmt(case['sup']), cfmt(case['sub']))


def relief_stack(case):
    entries = []
    for it in case['layers']:
        entries.append(homog(it[1], it[2]) if it[0] == 'h' else relief_entry(it))
    return head(case, len(entries)) + "".join(entries)


def staircase_stack(case, m):
    """The staircase with m slices per relief."""
    layers = [list(it) for it in case['layers']]
    # thickness taken from the neighbours of each relief
    cut = [0.0] * len(layers)
    for i, it in enumerate(layers):
        if it[0] == 'h':
            continue
        ymin, ymax = profile_range(it)
        lo, hi = min(ymin, 0.0), max(ymax, 0.0)
        if i > 0:
            assert layers[i - 1][0] == 'h' and complex(layers[i - 1][1]) == complex(it[1]), case['name']
            cut[i - 1] += -lo
        else:
            assert complex(case['sub']) == complex(it[1]), case['name']
        if i + 1 < len(layers):
            assert layers[i + 1][0] == 'h' and complex(layers[i + 1][1]) == complex(it[2]), case['name']
            cut[i + 1] += hi
        else:
            assert complex(case['sup']) == complex(it[2]), case['name']
    entries = []
    for i, it in enumerate(layers):
        if it[0] == 'h':
            t = it[2] - cut[i]
            assert t > -1e-12, (case['name'], i, t)
            if t > 1e-12:
                entries.append(homog(it[1], t))
            continue
        ymin, ymax = profile_range(it)
        if ymin > 0:
            entries.append(homog(it[1], ymin))
        h = (ymax - ymin) / m
        for k in range(m):
            entries.append(slice_entry(it, case['perd'], ymin + (k + 0.5) * h, h))
        if ymax < 0:
            entries.append(homog(it[2], -ymax))
    return head(case, len(entries)) + "".join(entries)


OUTCTL = "T\n6\nF\nres\n0\nF\n%d\n%d\n0\n0\n0\n0\n0\n0\n5\nF\n"


def run(binary, case, stack_text, nmax, timeout=3600):
    """Runs orders -nmax..nmax; returns dict(status, message, eff {order: [8 values]}, err (TE, TM))."""
    with tempfile.TemporaryDirectory(prefix="reliefref") as d:
        def put(name, text):
            with open(os.path.join(d, name), "w") as f:
                f.write(text)
        put("vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n")
        put("input.txt", "%d\n%d\n%s\n%s\n%s\nT\nT\n" % (
            -nmax, nmax, fmt(case['theta']), fmt(case.get('phi', 0.0)), fmt(case['lam'])))
        put("stack.txt", stack_text)
        put("outctl.txt", OUTCTL % (-nmax, nmax))
        p = subprocess.run([binary], cwd=d, stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=timeout)
        msg = ""
        for line in p.stdout.splitlines():
            if "Error" in line and "Error_T" not in line:
                msg = line.strip()
        eff = {}
        err = None
        rp = os.path.join(d, "res")
        if os.path.exists(rp):
            for line in open(rp):
                v = line.split()
                if len(v) == 10:
                    try:
                        eff[int(v[1])] = [float(x) for x in v[2:]]
                    except ValueError:
                        pass
        ep = os.path.join(d, "energy_error.txt")
        if os.path.exists(ep):
            v = open(ep).read().split()
            if len(v) == 3:
                err = (float(v[1]), float(v[2]))
        return {'status': p.returncode, 'message': msg, 'eff': eff, 'err': err}


def propagating(case, nmax):
    """Orders that propagate in the superstrate or the substrate (the ones that carry power)."""
    k0 = 1.0 / case['lam']
    th, ph = math.radians(case['theta']), math.radians(case.get('phi', 0.0))
    ns = complex(case['sup']).real
    kx0 = ns * math.sin(th) * math.cos(ph)
    ky = ns * math.sin(th) * math.sin(ph)
    out = []
    for m in range(-nmax, nmax + 1):
        kx = kx0 + m * case['lam'] / case['perd']
        kt = kx * kx + ky * ky
        if kt < ns ** 2 or kt < complex(case['sub']).real ** 2:
            out.append(m)
    return out
