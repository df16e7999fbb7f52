// Relief-coupling pieces without a caller in a run (see the header).
#include "solver/uncalled/relief.hpp"

#include <cmath>
#include <cstddef>

#include "solver/relief.hpp"

namespace vexint {

namespace {

// exp(i (d x + q y)).
cplx phase_at(double d, cplx q, double x, double y) {
    // With q = qr + i qi, the term i q y equals -qi y + i qr y. So the real part of the argument
    // is -Im(q) y and the imaginary part is d x + Re(q) y, and one complex exp gives the whole
    // phase.
    return std::exp(cplx(-q.imag() * y, d * x + q.real() * y));
}

// q for the four coupling integrals, selector 1 .. 4 (others as 1).
cplx selected_q(int selector, cplx a, cplx b) {
    switch (selector) {
        case 2: return -(a + b);
        case 3: return a + b;
        case 4: return b - a;
        default: return a - b;
    }
}

}  // namespace

// The test n >= 1 is evaluated before the cast to size_t, so a negative n cannot wrap to a huge
// index. Both n <= 0 and n past the end give zero.
void table_entry(int n, std::span<const cplx> table, cplx& out) {
    out = (n >= 1 && static_cast<std::size_t>(n) <= table.size()) ? table[static_cast<std::size_t>(n - 1)]
                                                                 : cplx(0.0, 0.0);
}

double inv_factorial(int n) { return inverse_factorial(n); }

void sinus_term(cplx& out, bool& flag, int selector, double y0, double x0, cplx a, cplx b, double dk, int n) {
    // flag is cleared before it is handed by reference to bessel_j.
    flag = false;
    out = cosine_relief_integral(n, bessel_j(flag, n, y0 * selected_q(selector, a, b)), x0, dk);
}

void segment_term(cplx& out, int selector, bool flag, double perd, double y1, double y2, double x1, double x2,
                  cplx a, cplx b, double dk) {
    // A vertical segment returns here, before the slope and intercept below would divide by x2 -
    // x1 = 0.
    if (x1 == x2) {
        out = {0.0, 0.0};
        return;
    }
    if (flag) {
        const cplx q = selected_q(selector, a, b);
        const double len = x2 - x1;
        // The last argument is the phase change along the segment: phase -dk x + q y taken at x2
        // minus the same at x1.
        const cplx integral = segment_integral(phase_at(-dk, q, x1, y1), phase_at(-dk, q, x2, y2), len,
                                               -dk * len + q * (y2 - y1));
        out = -integral / perd;
        return;
    }
    // These give the line y = s x + c through both end points. For example (0, 1) to (2, 3) gives
    // s = 1 and c = (1*2 - 3*0)/2 = 1.
    const double s = (y2 - y1) / (x2 - x1);
    const double c = (y1 * x2 - y2 * x1) / (x2 - x1);
    const cplx qa = (selector == 2 || selector == 4) ? -a : a;
    const double sigma = (selector == 3 || selector == 4) ? -1.0 : 1.0;
    const cplx big_a = dk - s * qa;
    const cplx base = sigma * std::exp(kI * qa * c);
    // At A = 0 the general form would divide by A; the integrand is then constant and only the
    // length term remains.
    if (is_zero(big_a)) {
        out = base * (x2 - x1) / perd;
        return;
    }
    const cplx tilt = kI * s / big_a;
    out = base * ((y2 + tilt) * std::exp(-kI * big_a * x2) - (y1 + tilt) * std::exp(-kI * big_a * x1)) /
          (big_a * perd);
}

}  // namespace vexint
