"""The case table: surface reliefs of every family the relief method meets in practice."""
import math

AIR, GLASS, RESIST, SI = 1.0, 1.5, 1.6, 3.5
METAL = complex(0.2, 3.5)
N2 = 2.0


def cosine(n1, n2, y0, x0=0.0):
    return ('r3', n1, n2, x0, y0)


def sawtooth(n1, n2, perd, angle, top=0.9):
    """Bare sawtooth: rises at `angle` degrees to its top at top*perd, falls back to 0 at perd."""
    a = top * perd
    h = a * math.tan(math.radians(angle))
    return ('r2', n1, n2, [(0.0, 0.0), (a, h), (perd, 0.0)])


def vertical_sawtooth(n1, n2, perd, angle):
    """Sawtooth with a vertical back facet at x = 0 (= perd)."""
    h = perd * math.tan(math.radians(angle))
    return ('r2', n1, n2, [(0.0, 0.0), (perd, h)])


def sampled(n1, n2, perd, f, npts=257):
    pts = [(perd * k / (npts - 1), f(k / (npts - 1))) for k in range(npts)]
    return ('r2', n1, n2, pts)


def rounded_blaze(n1, n2, perd, angle, harmonics=3):
    """Sawtooth of slope tan(angle) through its first harmonics: a blaze with rounded corners."""
    h = perd * math.tan(math.radians(angle))  # peak-to-peak of the full sawtooth

    def f(u):
        # sawtooth rising from -h/2 to h/2 over the period, Fourier series
        return -h / math.pi * sum(math.sin(2 * math.pi * k * u) / k for k in range(1, harmonics + 1))
    return sampled(n1, n2, perd, f)


def trapezoid(n1, n2, perd, h):
    p = perd
    return ('r2', n1, n2, [(0.0, 0.0), (0.2 * p, h), (0.5 * p, h), (0.7 * p, 0.0), (p, 0.0)])


def case(name, family, perd, lam, theta, sup, sub, layers, phi=0.0, note=""):
    return dict(name=name, family=family, perd=perd, lam=lam, theta=theta, phi=phi, sup=sup, sub=sub,
                layers=layers, note=note)


CASES = [
    # cosines between two half-spaces
    case("cos_glass_a", "cosine", 1.0, 1.0, 10.0, AIR, GLASS, [cosine(GLASS, AIR, 0.025)]),
    case("cos_glass_b", "cosine", 1.7, 1.0, 0.0, AIR, GLASS, [cosine(GLASS, AIR, 0.1)]),
    case("cos_glass_c", "cosine", 3.0, 1.0, 20.0, AIR, GLASS, [cosine(GLASS, AIR, 0.3, 0.4)]),
    case("cos_glass_deep", "cosine", 5.0, 1.0, 15.0, AIR, GLASS, [cosine(GLASS, AIR, 1.0)]),
    case("cos_glass_inv", "cosine", 1.0, 1.0, 10.0, GLASS, AIR, [cosine(AIR, GLASS, 0.05)],
         note="light from the glass side"),
    case("cos_resist", "cosine", 0.8, 1.0, 30.0, AIR, RESIST, [cosine(RESIST, AIR, 0.08)]),
    case("cos_si_a", "cosine", 0.5, 1.0, 20.0, AIR, SI, [cosine(SI, AIR, 0.02)]),
    case("cos_si_a_h", "cosine", 0.5, 1.0, 20.0, AIR, SI, [cosine(SI, AIR, 0.01)], note="cos_si_a at half the amplitude"),
    case("cos_si_b", "cosine", 2.0, 1.0, 10.0, AIR, SI, [cosine(SI, AIR, 0.15)]),
    case("cos_metal_repro", "cosine", 0.5, 1.0, 20.0, AIR, GLASS,
         [('h', METAL, 0.6125), cosine(METAL, AIR, 0.075)], note="metal cosine on a metal layer"),
    case("cos_metal_a", "cosine", 1.0, 1.0, 30.0, AIR, METAL, [cosine(METAL, AIR, 0.05)]),
    case("cos_metal_b", "cosine", 1.5, 1.0, 10.0, AIR, METAL, [cosine(METAL, AIR, 0.2)]),
    case("cos_glass_con", "cosine", 1.2, 1.0, 25.0, AIR, GLASS, [cosine(GLASS, AIR, 0.08)], phi=30.0),
    case("cos_si_con", "cosine", 0.9, 1.0, 30.0, AIR, SI, [cosine(SI, AIR, 0.05)], phi=45.0),
    case("cos_metal_con", "cosine", 0.7, 1.0, 20.0, AIR, METAL, [cosine(METAL, AIR, 0.06)], phi=20.0),
    # reliefs in films (residual layer below the troughs)
    case("film_resist_repro", "film", 1.0, 0.6, 20.0, AIR, SI,
         [('h', RESIST, 0.066), cosine(RESIST, AIR, 0.06)], note="residual 0.05 depths"),
    case("film_resist_thick", "film", 1.0, 0.6, 20.0, AIR, SI,
         [('h', RESIST, 0.2), cosine(RESIST, AIR, 0.06)], note="residual 1.2 depths"),
    case("film_n2_glass", "film", 0.7, 0.6328, 10.0, AIR, GLASS,
         [('h', N2, 0.12), cosine(N2, AIR, 0.04)], note="residual 1 depth"),
    case("film_resist_metal", "film", 0.6, 0.55, 15.0, AIR, METAL,
         [('h', RESIST, 0.1), cosine(RESIST, AIR, 0.05)], note="residual 0.5 depths"),
    case("film_two_reliefs", "film", 0.8, 0.6328, 15.0, AIR, GLASS,
         [cosine(GLASS, N2, 0.03), ('h', N2, 0.2), cosine(N2, AIR, 0.03, 0.1)], note="both faces corrugated"),
    case("film_n2_glass_h", "film", 0.7, 0.6328, 10.0, AIR, GLASS,
         [('h', N2, 0.12), cosine(N2, AIR, 0.02)], note="film_n2_glass at half the amplitude"),
    case("film_n2_glass_q", "film", 0.7, 0.6328, 10.0, AIR, GLASS,
         [('h', N2, 0.12), cosine(N2, AIR, 0.01)], note="film_n2_glass at a quarter of the amplitude"),
    case("film_resist_thick2", "film", 1.0, 0.6, 5.0, AIR, SI,
         [('h', RESIST, 0.3), cosine(RESIST, AIR, 0.075)], note="residual 2 depths"),
    # bare sawtooths (corners)
    case("saw_gentle_repro", "sawtooth", 1.0, 0.6, 20.0, AIR, GLASS,
         [('h', GLASS, 0.15), ('r2', GLASS, AIR, [(0.0, 0.0), (0.8, 0.04), (1.0, 0.0)]), ('h', AIR, 0.1)],
         note="gentle blaze"),
    case("saw3_glass", "sawtooth", 1.0, 0.6, 20.0, AIR, GLASS, [sawtooth(GLASS, AIR, 1.0, 3.0)]),
    case("saw8_glass", "sawtooth", 2.0, 0.6328, 10.0, AIR, GLASS, [sawtooth(GLASS, AIR, 2.0, 8.0)]),
    case("saw15_glass", "sawtooth", 3.0, 1.0, 5.0, AIR, GLASS, [sawtooth(GLASS, AIR, 3.0, 15.0)]),
    case("saw30_glass_vert", "sawtooth", 1.5, 1.0, 0.0, AIR, GLASS, [vertical_sawtooth(GLASS, AIR, 1.5, 30.0)]),
    case("saw10_metal", "sawtooth", 1.0, 0.6, 20.0, AIR, METAL, [sawtooth(METAL, AIR, 1.0, 10.0)]),
    case("saw5_si", "sawtooth", 1.0, 1.0, 10.0, AIR, SI, [sawtooth(SI, AIR, 1.0, 5.0)]),
    case("saw5_glass_con", "sawtooth", 1.0, 0.6, 20.0, AIR, GLASS, [sawtooth(GLASS, AIR, 1.0, 5.0)], phi=30.0),
    # rounded and smooth point lists
    case("smooth_asym_glass", "rounded", 1.0, 0.6, 2.0, AIR, GLASS,
         [sampled(GLASS, AIR, 1.0, lambda u: 0.04 * math.cos(2 * math.pi * u) + 0.02 * math.sin(4 * math.pi * u))],
         note="asymmetric smooth profile: orders +1 and -1 differ by orientation"),
    case("round10_glass", "rounded", 1.5, 0.6328, 10.0, AIR, GLASS, [rounded_blaze(GLASS, AIR, 1.5, 10.0)]),
    case("round5_si", "rounded", 1.0, 1.0, 15.0, AIR, SI, [rounded_blaze(SI, AIR, 1.0, 5.0)]),
    case("round8_metal", "rounded", 0.8, 0.6, 20.0, AIR, METAL, [rounded_blaze(METAL, AIR, 0.8, 8.0)]),
    case("round20_glass", "rounded", 2.0, 1.0, 10.0, AIR, GLASS, [rounded_blaze(GLASS, AIR, 2.0, 20.0)]),
    # trapezoids
    case("trap_glass", "trapezoid", 1.0, 0.6328, 15.0, AIR, GLASS, [trapezoid(GLASS, AIR, 1.0, 0.05)]),
    case("trap_si", "trapezoid", 0.8, 1.0, 20.0, AIR, SI, [trapezoid(SI, AIR, 0.8, 0.1)]),
    case("trap_metal", "trapezoid", 0.5, 0.6, 25.0, AIR, METAL, [trapezoid(METAL, AIR, 0.5, 0.05)]),
    case("trap_resist_film", "trapezoid", 1.0, 0.6, 10.0, AIR, SI,
         [('h', RESIST, 0.15), trapezoid(RESIST, AIR, 1.0, 0.1)], note="relief above the plane, residual 0.15"),
    case("trap_glass_con", "trapezoid", 1.0, 0.6328, 20.0, AIR, GLASS, [trapezoid(GLASS, AIR, 1.0, 0.04)],
         phi=40.0),
]

BY_NAME = {c['name']: c for c in CASES}


def depth(c):
    from relief import profile_range
    d = 0.0
    for it in c['layers']:
        if it[0] != 'h':
            lo, hi = profile_range(it)
            d = max(d, hi - lo)
    return d
