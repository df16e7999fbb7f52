// Whole stacks driven through the in-memory recursion, and the efficiencies derived from the
// resulting reflection and transmission matrices; shared by the stack physics tests.
#pragma once

#include <cmath>
#include <complex>
#include <string>
#include <string_view>
#include <vector>

#include "solver/constants.hpp"
#include "solver/fourier.hpp"
#include "solver/stack.hpp"

namespace vexint::harness {

// One layer as the stack gives it: uniform (one segment) or lamellar (segments with their right
// boundaries as fractions of the period), optionally slanted (degrees) and, for lamellar layers,
// with its profile shifted along +x by `shift` (a fraction of the period).
struct Layer {
    std::vector<cplx> n;
    std::vector<double> xs;
    double d;
    double slant = 0.0;
    double shift = 0.0;
};

struct Stack {
    std::string what;
    double lambda, perd, theta_deg, phi_deg;
    int iomin, iomax;
    cplx n_sup, n_sub;
    double d_sup, d_sub;
    std::vector<Layer> layers;  // from the substrate upwards
    bool as_lamellar = false;   // uniform layers through the lamellar route
};

struct StackRun {
    cplx k2_sup, k2_sub;
    int i0;
    StackState st;
    std::vector<std::string> labels, lines;
};

// Toeplitz matrices of a profile shifted by `shift` periods: coefficient h gains
// exp(-i 2 pi h shift), element (r, c) that of h = r - c.
inline void shift_toeplitz(int n, double shift, MatRef m) {
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) m(r, c) *= std::polar(1.0, -2.0 * pi * (r - c) * shift);
}

// `full_matrices` false forms only the incident order's columns of R and T, as a run without
// matrix or project files does.
inline StackRun run_stack(const Stack& s, bool full_matrices = true) {
    const int n = s.iomax - s.iomin + 1;
    const double k0 = (pi + pi) / s.lambda;
    const double th = radians(s.theta_deg), ph = radians(s.phi_deg);
    const double k_sup = s.n_sup.real() * k0;
    StackRun r{k0 * k0 * s.n_sup * s.n_sup, k0 * k0 * s.n_sub * s.n_sub, -s.iomin, StackState(n), {}, {}};
    r.st.full_matrices = full_matrices;
    StackTrace trace{[&](std::string_view t) { r.labels.emplace_back(t); },
                     [&](std::string_view t) { r.lines.emplace_back(t); }};
    stack_orders(r.st, s.iomin, (pi + pi) / s.perd, std::sin(th) * k_sup * std::cos(ph),
                 std::sin(th) * k_sup * std::sin(ph), r.k2_sup, k0);
    stack_substrate(r.st, r.k2_sub, s.d_sub, ph, trace);
    for (const Layer& l : s.layers) {
        if (l.n.size() == 1 && !s.as_lamellar && l.slant == 0.0) {
            homogeneous_layer_step(r.st, k0 * k0 * l.n[0] * l.n[0], l.d, trace);
            continue;
        }
        std::vector<cplx> k2;
        std::vector<double> xs;
        for (std::size_t k = 0; k < l.n.size(); ++k) {
            k2.push_back(k0 * k0 * l.n[k] * l.n[k]);
            xs.push_back(l.xs.empty() ? (k + 1.0) / l.n.size() * s.perd : l.xs[k] * s.perd);
        }
        if (l.shift == 0.0) {
            lamellar_layer_step(r.st, static_cast<int>(k2.size()), k2.data(), xs.data(), s.perd, l.d, l.slant,
                                trace);
            continue;
        }
        CMatrix eps(n, n), recip(n, n);
        toeplitz_lamellar(static_cast<int>(k2.size()), k2.data(), xs.data(), n, eps.ref(), recip.ref(), s.perd);
        shift_toeplitz(n, l.shift, eps.ref());
        shift_toeplitz(n, l.shift, recip.ref());
        grating_layer_solve(r.st, eps.ref(), recip.ref(), l.d, l.slant, trace);
    }
    superstrate_step(r.st, ph, r.k2_sup, s.d_sup, trace);
    return r;
}

inline double sq(cplx z) { return z.real() * z.real() + z.imag() * z.imag(); }

// The eight efficiencies of order index i, normalised by the incident wave's normal wave number.
struct Efficiencies {
    double ree, rem, rme, rmm, tee, tem, tme, tmm;
};

inline Efficiencies efficiencies(const StackRun& r, int i) {
    const int n = r.st.n_orders, i0 = r.i0;
    const CMatrix& R = r.st.bnd_matrix;
    const CMatrix& T = r.st.trans_matrix;
    const double r0 = r.st.kz_sup[i0].real();
    const double kzs = r.st.kz_sup[i].real();
    const double kzt = r.st.kz_sub[i].real();
    const double kzt_tm = (r.st.kz_sub[i] / r.k2_sub).real();
    const double k2s = r.k2_sup.real();
    return {sq(R(i, i0)) * kzs / r0,
            sq(R(n + i, i0)) * (k2s / sq(r.k2_sup)) * kzs / r0,
            sq(R(i, n + i0)) * k2s * kzs / r0,
            sq(R(n + i, n + i0)) * kzs / r0,
            sq(T(i, i0)) * kzt / r0,
            sq(T(n + i, i0)) * kzt_tm / r0,
            sq(T(i, n + i0)) * k2s * kzt / r0,
            sq(T(n + i, n + i0)) * k2s * kzt_tm / r0};
}

// Total diffracted power for TE and for TM incidence: 1 for a lossless stack.
struct PowerSums {
    double te, tm;
};

inline PowerSums power_sums(const StackRun& r) {
    PowerSums p{0.0, 0.0};
    for (int i = 0; i < r.st.n_orders; ++i) {
        const Efficiencies e = efficiencies(r, i);
        p.te += e.ree + e.rem + e.tee + e.tem;
        p.tm += e.rme + e.rmm + e.tme + e.tmm;
    }
    return p;
}

}  // namespace vexint::harness
