#include "solver/slanted.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "solver/constants.hpp"
#include "solver/eigen_order.hpp"
#include "solver/lapack.hpp"
#include "solver/matrix_kit.hpp"
#include "solver/uncalled/slanted.hpp"

namespace vexint {
namespace {

using cv = std::vector<cplx>;
const cplx I(0.0, 1.0);

std::size_t at(int i) { return static_cast<std::size_t>(i); }

const double k0 = 2.0 * pi / 0.6;  // vacuum wave number at wavelength 0.6

// A lamellar layer over `period` with lamellae of other media in a background; the Toeplitz
// matrices come from the closed-form Fourier coefficients of the piecewise-constant profile.
// Off-centre lamellae make them non-symmetric, and three or more media keep E from commuting with
// P (for two media both are functions of one indicator's Toeplitz matrix).
struct Lamella {
    cplx index;
    double width;   // fraction of the period
    double centre;  // fraction of the period
};

struct Layer {
    int n = 0;
    std::vector<double> kx;
    double ky = 0.0;
    CMatrix eps, eps_inv, recip_inv;
};

// Fourier coefficient p of the profile whose value is f(k2) in each medium.
template <class F>
cplx profile_coefficient(int p, cplx background, const std::vector<Lamella>& lamellae, F f) {
    const cplx bg = f(k0 * k0 * background * background);
    cplx sum = (p == 0) ? bg : cplx(0.0);
    for (const Lamella& l : lamellae) {
        const cplx jump = f(k0 * k0 * l.index * l.index) - bg;
        if (p == 0)
            sum += jump * l.width;
        else
            sum += jump * (std::sin(pi * p * l.width) / (pi * p)) * std::exp(cplx(0.0, -2.0 * pi * p * l.centre));
    }
    return sum;
}

Layer lamellar(int n, cplx background, const std::vector<Lamella>& lamellae, double period, double kx0, double ky) {
    Layer l;
    l.n = n;
    l.ky = ky;
    l.eps = CMatrix(n, n);
    CMatrix recip(n, n);
    for (int i = 0; i < n; ++i) l.kx.push_back(kx0 + 2.0 * pi * (i - n / 2) / period);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            l.eps(i, j) = profile_coefficient(i - j, background, lamellae, [](cplx k2) { return k2; });
            recip(i, j) = profile_coefficient(i - j, background, lamellae, [](cplx k2) { return 1.0 / k2; });
        }
    l.eps_inv = l.eps;
    l.recip_inv = recip;
    int info = 0;
    cmat_inv(n, l.eps_inv.ref(), info);
    cmat_inv(n, l.recip_inv.ref(), info);
    return l;
}

CMatrix system_of(Layer& l, double slant) {
    CMatrix a(4 * l.n, 4 * l.n);
    mat_slanted(l.n, l.eps.ref(), l.recip_inv.ref(), slant, l.ky, l.kx.data(), a.ref());
    return a;
}

struct EigenSolution {
    cv w;
    CMatrix v;
};

EigenSolution solve(CMatrix a, double wave_number = k0) {
    const int m = a.rows;
    EigenSolution s{cv(at(m)), CMatrix(m, m)};
    eigen_slanted(m, a.ref(), s.w.data(), s.v.ref(), wave_number);
    return s;
}

// Every expected value is matched by a distinct computed one within tol.
void expect_same_multiset(const cv& computed, const cv& expected, double tol) {
    ASSERT_EQ(computed.size(), expected.size());
    std::vector<bool> used(computed.size(), false);
    for (const cplx& e : expected) {
        std::size_t best = computed.size();
        for (std::size_t i = 0; i < computed.size(); ++i)
            if (!used[i] && (best == computed.size() || std::abs(computed[i] - e) < std::abs(computed[best] - e)))
                best = i;
        ASSERT_LT(best, computed.size());
        EXPECT_LT(std::abs(computed[best] - e), tol) << "expected " << e << ", nearest " << computed[best];
        used[best] = true;
    }
}

// In a homogeneous layer the modes are plane waves (kx, ky, +/-kz); the system's eigenvalue is
// the wave vector's component along the lamellae, kx sin(slant) +/- kz cos(slant), each twice
// (two polarisations). The forward half holds the -kz waves.
TEST(Slanted, HomogeneousLayerGivesProjectedWaveVector) {
    struct Case {
        std::string name;
        int n;
        cplx index;
        double slant_deg;
    };
    const Case cases[] = {
        {"upright, evanescent orders", 5, 1.5, 0.0},
        {"slant 20", 5, 1.5, 20.0},
        {"slant -35", 5, 1.5, -35.0},
        {"absorbing, slant 20", 5, cplx(1.5, 0.1), 20.0},
        {"one order", 1, 1.5, 30.0},
        // forward wave numbers up to +9.5 beside backward ones down to -1.4: the split by real
        // part alone would put downward waves among the upward ones
        {"steep slant, forward and backward wave numbers cross", 5, 2.2, 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cplx k2 = (k0 * c.index) * (k0 * c.index);
        Layer l = lamellar(c.n, c.index, {}, 0.8, 3.0, 2.0);
        const double slant = radians(c.slant_deg);
        const double s = std::sin(slant), co = std::cos(slant);
        cv forward, backward;
        for (int i = 0; i < c.n; ++i) {
            const double kx = l.kx[at(i)];
            const cplx kz = std::sqrt(k2 - kx * kx - l.ky * l.ky);
            for (int pol = 0; pol < 2; ++pol) {
                forward.push_back(s * kx - co * kz);
                backward.push_back(s * kx + co * kz);
            }
        }
        const EigenSolution sol = solve(system_of(l, slant));
        const double tol = 1e-10 * k0;
        const auto half = sol.w.begin() + 2 * c.n;
        expect_same_multiset(cv(sol.w.begin(), half), forward, tol);
        expect_same_multiset(cv(half, sol.w.end()), backward, tol);
    }
}

// Propagation constants +/-gamma of an upright lamellar layer with order wave numbers kx (complex
// allowed): gamma^2 = -(w + ky^2) for the eigenvalues w of Kx^2 - E and of (Kx E^-1 Kx - I) P,
// the two upright mode sets.
cv upright_spectrum(const Layer& l, const cv& kx) {
    const int n = l.n;
    CMatrix a(n, n), b(n, n), kek(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            a(i, j) = (i == j ? kx[at(i)] * kx[at(i)] : 0.0) - l.eps(i, j);
            kek(i, j) = kx[at(i)] * l.eps_inv(i, j) * kx[at(j)] - (i == j ? 1.0 : 0.0);
        }
    CMatrix recip_inv = l.recip_inv;
    cmat_mul(n, kek.ref(), recip_inv.ref(), b.ref());
    cv spectrum;
    for (CMatrix* m : {&a, &b}) {
        cv w(at(n));
        CMatrix vr(n, n);
        zgeevx_right('B', n, m->ref(), w.data(), vr.ref(), n * (n + 4));
        for (const cplx& x : w) {
            const cplx gamma = I * std::sqrt(x + l.ky * l.ky);
            spectrum.push_back(gamma);
            spectrum.push_back(-gamma);
        }
    }
    return spectrum;
}

// At slant 0 the 4N system squares to a block-triangular form whose diagonal blocks are the two
// upright eigenproblems, so its eigenvalues are +/- the upright propagation constants.
TEST(Slanted, ZeroSlantGivesUprightPropagationConstants) {
    for (const cplx index : {cplx(2.0, 0.0), cplx(2.0, 0.05)}) {
        SCOPED_TRACE("index " + std::to_string(index.real()) + " + " + std::to_string(index.imag()) + "i");
        Layer l = lamellar(7, 1.0, {{index, 0.35, 0.1}, {1.5, 0.2, 0.55}}, 0.9, 2.5, 1.5);
        const cv expected = upright_spectrum(l, cv(l.kx.begin(), l.kx.end()));
        expect_same_multiset(solve(system_of(l, 0.0)).w, expected, 1e-8 * k0);
    }
}

// Seen from axes turned by the slant, the layer is upright with period P cos(t), and a mode with
// propagation constant gamma along the lamellae carries the Bloch wave number
// q = (kx - gamma sin t) / cos t across them (the x-phase kx = q cos t + gamma sin t is fixed).
// So every slanted eigenvalue must be a propagation constant of that upright layer at q.
TEST(Slanted, ModesAreUprightModesInTurnedAxes) {
    struct Case {
        std::string name;
        cplx index;
        double slant_deg;
        double ky;
    };
    const Case cases[] = {
        {"lossless, conical", 1.9, 30.0, 1.3},
        {"absorbing, conical", cplx(2.1, 0.08), -20.0, 2.0},
        {"lossless, in plane", 1.6, 45.0, 0.0},
    };
    const int n = 5;
    const double period = 0.85, kx0 = 3.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer l = lamellar(n, 1.0, {{c.index, 0.4, 0.13}, {1.4, 0.25, 0.6}}, period, kx0, c.ky);
        const double slant = radians(c.slant_deg);
        const double s = std::sin(slant), co = std::cos(slant);
        for (const cplx& gamma : solve(system_of(l, slant)).w) {
            const cplx q = (kx0 - gamma * s) / co;
            cv kx;
            for (int i = 0; i < n; ++i) kx.push_back(q + 2.0 * pi * (i - n / 2) / (period * co));
            double nearest = std::numeric_limits<double>::infinity();
            for (const cplx& g : upright_spectrum(l, kx)) nearest = std::min(nearest, std::abs(g - gamma));
            EXPECT_LT(nearest, 1e-8 * k0) << "gamma " << gamma;
        }
    }
}

// Where sort_eigen's split by real part already sends every propagating mode to the half its
// power flows to, the flux check moves nothing: the ordering is sort_eigen's, bit for bit.
TEST(Slanted, FluxCheckKeepsARightSplitAsItIs) {
    for (const double slant_deg : {0.0, 15.0, -25.0}) {
        SCOPED_TRACE("slant " + std::to_string(slant_deg));
        Layer l = lamellar(6, 1.0, {{2.0, 0.4, 0.2}, {1.5, 0.2, 0.7}}, 0.7, 1.0, 0.5);
        const CMatrix a = system_of(l, radians(slant_deg));
        // At a unit wavelength's k0 the system is solved as it is, as plain sort_eigen takes it.
        const EigenSolution ordered = solve(a, 2.0 * pi);
        const int m = a.rows;
        EigenSolution plain{cv(at(m)), CMatrix(m, m)};
        CMatrix work = a;
        zgeevx_right('N', m, work.ref(), plain.w.data(), plain.v.ref(), 3 * m);
        sort_eigen(m, plain.w.data(), plain.v.ref());
        EXPECT_EQ(ordered.w, plain.w);
        EXPECT_EQ(ordered.v.data, plain.v.data);
    }
}

// The ordered eigenvectors still belong to their eigenvalues.
TEST(Slanted, EigenResidualSmallAgainstSystemNorm) {
    for (const double slant_deg : {0.0, 25.0, -60.0}) {
        SCOPED_TRACE("slant " + std::to_string(slant_deg));
        const int n = 6;
        Layer l = lamellar(n, 1.0, {{cplx(2.2, 0.01), 0.3, 0.2}, {1.5, 0.2, 0.7}}, 0.7, 1.0, 0.5);
        CMatrix a = system_of(l, radians(slant_deg));
        const EigenSolution sol = solve(a);
        const int m = 4 * n;
        CMatrix r(m, m);
        CMatrix v = sol.v;
        eigen_residual(m, a.ref(), v.ref(), sol.w.data(), r.ref());
        double norm_a = 0.0, norm_r = 0.0;
        for (const cplx& x : a.data) norm_a += std::norm(x);
        for (const cplx& x : r.data) norm_r += std::norm(x);
        EXPECT_LT(std::sqrt(norm_r), 1e-12 * std::sqrt(norm_a));
    }
}

TEST(Slanted, EigenResidualOfKnownPair) {
    // A = [[2, 1], [0, 3]] has eigenpairs (2, e1) and (3, (1, 1)); a wrong w shows up as -dw v.
    CMatrix a(2, 2), v(2, 2), r(2, 2);
    a(0, 0) = 2.0; a(0, 1) = 1.0; a(1, 1) = 3.0;
    v(0, 0) = 1.0; v(0, 1) = 1.0; v(1, 1) = 1.0;
    const cv w = {2.0, 3.5};
    eigen_residual(2, a.ref(), v.ref(), w.data(), r.ref());
    EXPECT_EQ(r(0, 0), cplx(0.0));
    EXPECT_EQ(r(1, 0), cplx(0.0));
    EXPECT_EQ(r(0, 1), cplx(-0.5));
    EXPECT_EQ(r(1, 1), cplx(-0.5));
}

// Empty sizes leave every output untouched and hand nothing to LAPACK (which would report an
// illegal argument on the console).
TEST(Slanted, EmptySizesDoNothing) {
    CMatrix e(1, 1), sys(1, 1), vec(1, 1);
    sys(0, 0) = 7.0;
    vec(0, 0) = 9.0;
    cv w = {5.0};
    const double kx = 1.0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    mat_slanted(0, e.ref(), e.ref(), 0.2, 1.0, &kx, sys.ref());
    mat_slanted_old(0, e.ref(), e.ref(), e.ref(), 0.2, 1.0, &kx, sys.ref());
    eigen_slanted(0, sys.ref(), w.data(), vec.ref(), k0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(sys(0, 0), cplx(7.0));
    EXPECT_EQ(vec(0, 0), cplx(9.0));
    EXPECT_EQ(w[0], cplx(5.0));
}

// The simplified builder coincides with the full one at slant 0 and, slanted, drops the
// couplings that only the weighted inverse produces.
TEST(Slanted, SimplifiedSystem) {
    const int n = 4;
    Layer l = lamellar(n, 1.0, {{1.7, 0.45, 0.0}}, 1.0, 2.0, 1.2);
    CMatrix old_sys(4 * n, 4 * n);
    mat_slanted_old(n, l.eps.ref(), l.eps_inv.ref(), l.recip_inv.ref(), 0.0, l.ky, l.kx.data(), old_sys.ref());
    const CMatrix full = system_of(l, 0.0);
    for (std::size_t k = 0; k < full.data.size(); ++k)
        EXPECT_LT(std::abs(old_sys.data[k] - full.data[k]), 1e-12 * k0 * k0) << "element " << k;

    const double slant = 0.3;
    mat_slanted_old(n, l.eps.ref(), l.eps_inv.ref(), l.recip_inv.ref(), slant, l.ky, l.kx.data(), old_sys.ref());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(old_sys(i, 3 * n + j), cplx(0.0));      // block (1, 4)
            EXPECT_EQ(old_sys(n + i, 2 * n + j), cplx(0.0));  // block (2, 3)
            const cplx diag = (i == j) ? cplx(std::sin(slant) * l.kx[at(i)]) : cplx(0.0);
            EXPECT_EQ(old_sys(n + i, n + j), diag);
            EXPECT_EQ(old_sys(3 * n + i, 3 * n + j), diag);
        }
}

}  // namespace
}  // namespace vexint
