#!/usr/bin/python3
# Writes bessel_fixture.txt: reference values of J_n(z) for integer n and complex z, made by
# Debian's python3-scipy (scipy.special.jv, the Amos library), an implementation independent of
# ours.
#   /usr/bin/python3 gen_bessel_fixture.py > bessel_fixture.txt
# Each line is N|RE Z|IM Z|RE J|IM J|SCALE, reals as the hexadecimal pattern of their 64 bits,
# so that no decimal parsing enters the comparison. SCALE is the largest |J_k(z)| over all
# orders k, the size against which the coupling of a relief measures an error.
import math
import struct

from scipy.special import jv


def value(n, z):
    # real arguments through scipy's real routine, which gives a real result
    return complex(jv(n, z.real)) if z.imag == 0.0 else complex(jv(n, z))


def bits(x):
    return struct.pack('>d', float(x)).hex().upper()


arguments = (
    # real
    [complex(x, 0.0) for x in (0.1, 1.0, 5.0, 10.0, 25.0, 40.0, 42.3, 60.0, 100.0, 150.7, 250.0, 400.0, -33.3)]
    # imaginary
    + [complex(0.0, y) for y in (0.5, 10.0, 50.0, 120.0, 300.0, -75.0)]
    # complex: near the real axis, near the imaginary one, and between
    + [complex(40.0, 0.5), complex(40.0, 5.0), complex(30.0, -20.0), complex(100.0, 30.0), complex(200.0, 10.0),
       complex(3.0, 8.0), complex(-60.0, 25.0), complex(150.0, 150.0), complex(250.0, -2.0), complex(10.0, 100.0),
       complex(0.2, 150.0), complex(350.0, 1.0), complex(-5.0, -45.0), complex(1.5, 0.7)]
)
orders = (0, 1, 2, 3, 5, 10, 20, 40, 80, 120, 160, 200, 250, 300, 400, -1, -2, -7, -41, -150)

for z in arguments:
    top = int(abs(z)) + 80
    scale = max(abs(value(k, z)) for k in range(top + 1))
    for n in orders:
        j = value(n, z)
        if not (math.isfinite(j.real) and math.isfinite(j.imag)):
            continue
        print('|'.join([str(n), bits(z.real), bits(z.imag), bits(j.real), bits(j.imag), bits(scale)]))
