#include "solver/conical_eigen.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "solver/matrix_kit.hpp"
#include "solver/wave_scale.hpp"

namespace vexint {
namespace {

cplx gamma_of(cplx w, double ky, double k0 = unit_k0) {
    CMatrix m(1, 1), v(1, 1);
    m(0, 0) = w;
    cplx g, ev;
    eigen_gamma(1, m.ref(), ky, &g, &ev, v.ref(), k0);
    EXPECT_EQ(ev, w);
    return g;
}

TEST(EigenGamma, BranchRules) {
    struct Case {
        cplx w;
        double ky;
        cplx want;
    } const cases[] = {
        {{-4.0, 0.0}, 0.0, {2.0, 0.0}},               // propagating: positive real
        {{-5.0, 0.0}, 1.0, {2.0, 0.0}},               // ky^2 joins the real part
        {{9.0, 0.0}, 0.0, {0.0, 3.0}},                // evanescent: positive imaginary
        {{8.0, 0.0}, 1.0, {0.0, 3.0}},
        {{-1.0, 0.0}, 1.0, {0.0, 0.0}},               // grazing
        {{-1.0, 2.0}, 0.0, {-1.2720196495140689, 0.7861513777574233}},  // clearly Im > 0: kept
        {{-9.0, 6e-12}, 0.0, {3.0, -1e-12}},          // |Im| < 1e-10: Re >= 0 decides
        {{-9.0, 6e-9}, 0.0, {-3.0, 1e-9}},            // |Im| > 1e-10: Im > 0 decides
        {{-9.0, -6e-9}, 0.0, {3.0, 1e-9}},
    };
    for (const Case& c : cases) {
        const cplx g = gamma_of(c.w, c.ky);
        EXPECT_NEAR(g.real(), c.want.real(), 1e-15 * (1.0 + std::abs(c.want.real()))) << c.w;
        EXPECT_NEAR(g.imag(), c.want.imag(), 1e-15 * (1.0 + std::abs(c.want))) << c.w;
        EXPECT_NEAR((g * g).real(), -(c.w.real() + c.ky * c.ky), 1e-14);
    }
}

// The same layer in another length unit: lengths times s make wave numbers 1/s, eigenvalues
// 1/s^2 times theirs, and the branch of every gamma must be the one taken at s = 1.
TEST(EigenGamma, BranchRulesFollowTheLengthUnit) {
    struct Case {
        cplx w;
        cplx want;  // at s = 1
    } const cases[] = {
        {{-9.0, 6e-12}, {3.0, -1e-12}},  // within the real band: Re >= 0 decides
        {{-9.0, 6e-9}, {-3.0, 1e-9}},    // outside it: Im > 0 decides
        {{-9.0, -6e-9}, {3.0, 1e-9}},
        {{-1.0, 2.0}, {-1.2720196495140689, 0.7861513777574233}},
    };
    for (const double s : {1e-4, 1e-2, 0.5, 1.0, 3.0, 1e3, 1e5})
        for (const Case& c : cases) {
            const cplx g = gamma_of(c.w / (s * s), 0.0, unit_k0 / s) * s;
            EXPECT_NEAR(g.real(), c.want.real(), 1e-14 * std::abs(c.want)) << "s " << s << ", w " << c.w;
            EXPECT_NEAR(g.imag(), c.want.imag(), 1e-14 * std::abs(c.want)) << "s " << s << ", w " << c.w;
        }
}

// Uniform medium: eps = k2 I, its inverse I/k2, and the inverse of the reciprocal's matrix k2 I.
TEST(ConicalEigen, HomogeneousLayerGivesPlaneWaveConstants) {
    const int n = 5;
    const double kx[n] = {-7.1, -3.3, 0.4, 4.2, 8.9};
    const double ky = 1.7;
    for (const cplx k2 : {cplx(30.0, 0.0), cplx(30.0, 4.0), cplx(-20.0, 5.0)}) {
        CMatrix eps(n, n), eps_inv(n, n), recip_inv(n, n), a(n, n), b(n, n), work(n, n);
        cmat_set_diag(n, eps.ref(), k2);
        cmat_set_diag(n, eps_inv.ref(), 1.0 / k2);
        cmat_set_diag(n, recip_inv.ref(), k2);
        mat_a_conical(n, eps.ref(), kx, a.ref());
        mat_b_conical(n, eps_inv.ref(), recip_inv.ref(), kx, work.ref(), b.ref());
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const cplx want = i == j ? kx[i] * kx[i] - k2 : 0.0;
                EXPECT_LT(std::abs(a(i, j) - want), 1e-13);
                EXPECT_LT(std::abs(b(i, j) - want), 1e-12);
                EXPECT_LT(std::abs(work(i, j) - (i == j ? kx[i] * kx[i] / k2 - 1.0 : 0.0)), 1e-15);
            }
        for (CMatrix* m : {&a, &b}) {
            std::vector<cplx> g(n), w(n);
            CMatrix v(n, n);
            eigen_gamma(n, m->ref(), ky, g.data(), w.data(), v.ref(), unit_k0);
            // The eigen-solver may return the orders in any sequence: find each by its eigenvalue.
            for (int i = 0; i < n; ++i) {
                int order = -1;
                for (int j = 0; j < n; ++j)
                    if (std::abs(w[static_cast<std::size_t>(i)] - (kx[j] * kx[j] - k2)) < 1e-10) order = j;
                ASSERT_GE(order, 0);
                const cplx want = std::sqrt(k2 - kx[order] * kx[order] - ky * ky);
                EXPECT_LT(std::abs(g[static_cast<std::size_t>(i)] - want), 1e-12) << k2 << " order " << order;
                EXPECT_NEAR(std::abs(v(order, i)), 1.0, 1e-14);
            }
        }
    }
}

// A general matrix: the returned pairs satisfy M v = w v.
TEST(ConicalEigen, EigenPairsOfAGratingMatrix) {
    const int n = 6;
    CMatrix eps(n, n), m(n, n), orig(n, n), v(n, n);
    const double kx[n] = {-9.0, -5.5, -2.0, 1.5, 5.0, 8.5};
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int h = i - j;
            eps(i, j) = h == 0 ? cplx(20.0, 0.5) : cplx(3.0 / (1 + h * h), 0.5 * h / (1 + h * h));
        }
    mat_a_conical(n, eps.ref(), kx, m.ref());
    orig = m;
    std::vector<cplx> g(n), w(n);
    EXPECT_TRUE(eigen_gamma(n, m.ref(), 0.8, g.data(), w.data(), v.ref(), unit_k0));
    for (int k = 0; k < n; ++k) {
        for (int i = 0; i < n; ++i) {
            cplx mv(0.0, 0.0);
            for (int j = 0; j < n; ++j) mv += orig(i, j) * v(j, k);
            EXPECT_LT(std::abs(mv - w[static_cast<std::size_t>(k)] * v(i, k)), 1e-12);
        }
        const cplx gk = g[static_cast<std::size_t>(k)];
        EXPECT_LT(std::abs(gk * gk + w[static_cast<std::size_t>(k)] + 0.64), 1e-12);
        EXPECT_TRUE(gk.imag() > 0.0 || (std::abs(gk.imag()) < 1e-10 && gk.real() >= 0.0));
    }
}

// A matrix that is not finite (a segment with k2 = 0 upstream) is reported to the caller and
// gives non-finite results, never numbers that look sound; the solver itself writes nothing.
TEST(EigenGamma, NonFiniteMatrixIsReportedAndPropagates) {
    const int n = 3;
    CMatrix m(n, n), v(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) m(i, j) = cplx(i + j, 1.0);
    m(1, 1) = cplx(std::numeric_limits<double>::infinity(), 0.0);
    std::vector<cplx> g(n), w(n);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(eigen_gamma(n, m.ref(), 0.5, g.data(), w.data(), v.ref(), unit_k0));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(std::isnan(g[static_cast<std::size_t>(i)].real()));
        EXPECT_TRUE(std::isnan(v(i, 0).real()));
    }
}

}  // namespace
}  // namespace vexint
