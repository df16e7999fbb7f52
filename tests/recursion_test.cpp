/*
 * Tests the recursion kernels that carry a reflection matrix X and a transmission matrix T through
 * a stack. Propagation kernels multiply entries by phase factors. Link steps convert between
 * reflection and admittance forms across a mode basis given by blocks w and v, with symmetric and
 * homogeneous-medium variants. Each kernel is checked against a closed form, against the more
 * general kernel it must reduce to, or by a round trip that must restore its input. The last test
 * chains the steps through substrate, optional film and superstrate and compares the diagonals
 * with thin-film Fresnel and Airy amplitudes, expecting every off-diagonal entry to vanish.
 */
#include "solver/recursion.hpp"
#include "solver/uncalled/recursion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/constants.hpp"
#include "solver/kinematics.hpp"
#include "solver/matrix_kit.hpp"
#include "solver/uncalled/matrix_kit.hpp"
#include "tests/test_matrices.hpp"
#include "tests/thin_film.hpp"

namespace vexint {
namespace {

using testing::identity;
using testing::max_abs_diff;
using testing::test_matrix;

// Square matrix with d on its diagonal; the entries off the diagonal keep whatever the CMatrix
// constructor gives them.
CMatrix diagonal(const std::vector<cplx>& d) {
    CMatrix a(static_cast<int>(d.size()), static_cast<int>(d.size()));
    for (int i = 0; i < a.rows; ++i) a(i, i) = d[static_cast<std::size_t>(i)];
    return a;
}

// Copies a and negates the copy in place, leaving the argument untouched.
CMatrix negated(const CMatrix& a) {
    CMatrix b = a;
    cmat_neg(b.rows, b.ref());
    return b;
}

// ---- propagation -------------------------------------------------------------------------------

TEST(Recursion, ZeroThicknessChangesNothing) {
    // Field vectors hold two blocks of N, so the matrices are 2N square and layer_phase takes one
    // constant array per block.
    const int N = 3, nf = 2 * N;
    const std::vector<cplx> g1 = {{1, 0.2}, {2, 0}, {0, 3}}, g2 = {{0.5, 0}, {1, 1}, {4, 0.1}};
    CMatrix x = test_matrix(nf, 0.3), t = test_matrix(nf, 1.9);
    const CMatrix x0 = x, t0 = t;
    // With d = 0 every factor is exp(0) = 1, so the results must match bit for bit, not just to a
    // tolerance.
    layer_phase(0.0, g1.data(), g2.data(), x.ref(), t.ref(), N);
    EXPECT_EQ(max_abs_diff(x, x0), 0.0);
    EXPECT_EQ(max_abs_diff(t, t0), 0.0);
    std::vector<cplx> row(nf, cplx(1.0, 0.5)), col(nf, cplx(-2.0, 0.25));
    phase_shift(0.0, row.data(), col.data(), x.ref(), t.ref(), nf);
    EXPECT_EQ(max_abs_diff(x, x0), 0.0);
    EXPECT_EQ(max_abs_diff(t, t0), 0.0);
    // p starts as a non-identity matrix, so the check below shows that homog_layer_mats overwrites
    // it rather than leaving it as it was.
    CMatrix q(nf, nf), p = test_matrix(nf, 0.1);
    homog_layer_mats(N, q.ref(), p.ref(), g1.data(), cplx(2.0, 0.1), 0.0);
    EXPECT_EQ(max_abs_diff(p, identity(nf)), 0.0);
}

// X(r,c) picks up exp(i d (g_r + g_c)) and T(r,c) exp(i d g_c); with real constants the moduli
// of X stay as they were.
TEST(Recursion, LayerPhaseIsTheDiagonalPropagator) {
    // N = 2 gives 4-by-4 matrices: indices 0 and 1 use g1 and indices 2 and 3 use g2.
    const int N = 2, nf = 2 * N;
    const double d = 0.37;
    struct Case {
        const char* what;
        std::vector<cplx> g1, g2;
    };
    const Case cases[] = {
        {"real constants", {{4.0, 0}, {-1.5, 0}}, {{2.5, 0}, {7.0, 0}}},
        {"lossy and evanescent", {{4.0, 0.3}, {0, 2.0}}, {{2.5, 0.01}, {0, 9.0}}},
    };
    for (const Case& c : cases) {
        CMatrix x = test_matrix(nf, 0.8), t = test_matrix(nf, 2.2);
        const CMatrix x0 = x, t0 = t;
        layer_phase(d, c.g1.data(), c.g2.data(), x.ref(), t.ref(), N);
        // Maps a full index to its block's constant; for example, index 3 with N = 2 gives g2[1].
        auto g = [&](int i) { return i < N ? c.g1[i] : c.g2[i - N]; };
        for (int col = 0; col < nf; ++col)
            for (int r = 0; r < nf; ++r) {
                const cplx ex = x0(r, col) * std::exp(cplx(0, 1) * d * (g(r) + g(col)));
                const cplx et = t0(r, col) * std::exp(cplx(0, 1) * d * g(col));
                EXPECT_LT(std::abs(x(r, col) - ex), 1e-14) << c.what;
                EXPECT_LT(std::abs(t(r, col) - et), 1e-14) << c.what;
                // Only the first case has real constants, and for it |exp(i d g)| = 1, so each
                // modulus of X must be kept.
                if (c.g1[0].imag() == 0.0) {
                    EXPECT_NEAR(std::abs(x(r, col)), std::abs(x0(r, col)), 1e-15) << c.what;
                }
            }
    }
}

TEST(Recursion, LayerPhaseLeavesRowsBeyondTheBlockAlone) {
    // ld = nf + 3 makes each column of the storage 3 rows longer than the matrix, so rows nf to
    // ld-1 are padding.
    const int N = 2, nf = 2 * N, ld = nf + 3;
    std::vector<cplx> xs(static_cast<std::size_t>(ld * nf), cplx(7.0, -7.0));
    std::vector<cplx> ts(xs);
    // Views over the padded storage: nf by nf with a leading dimension of ld.
    const MatRef x{xs.data(), nf, nf, ld}, t{ts.data(), nf, nf, ld};
    const std::vector<cplx> g = {{1.0, 0}, {2.0, 0}};
    // Both blocks get the same constants, because only the untouched padding matters here.
    layer_phase(0.5, g.data(), g.data(), x, t, N);
    for (int c = 0; c < nf; ++c)
        for (int r = nf; r < ld; ++r) {
            EXPECT_EQ(x(r, c), cplx(7.0, -7.0));
            EXPECT_EQ(t(r, c), cplx(7.0, -7.0));
        }
    // Shows that the call changed the block itself: X(0,0) gains exp(i*0.5*(1+1)) = exp(i), which
    // is not 1.
    EXPECT_NE(x(0, 0), cplx(7.0, -7.0));
}

TEST(Recursion, PhaseShiftScalesRowsAndColumns) {
    const int n = 4;
    const double d = 0.8;
    const std::vector<cplx> row = {{1, 0.1}, {2, 0}, {0, 1}, {-1, 0.5}};
    const std::vector<cplx> col = {{0.5, 0.2}, {3, 0}, {1, -0.1}, {0, 2}};
    CMatrix x = test_matrix(n, 1.2), t = test_matrix(n, 0.6);
    const CMatrix x0 = x, t0 = t;
    // Unlike layer_phase, this kernel uses differences: X(j,k) gets exp(i d (row_j - col_k)) and
    // T(j,k) gets exp(-i d col_k).
    phase_shift(d, row.data(), col.data(), x.ref(), t.ref(), n);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j) {
            EXPECT_LT(std::abs(x(j, k) - x0(j, k) * std::exp(cplx(0, 1) * d * (row[j] - col[k]))), 1e-14);
            EXPECT_LT(std::abs(t(j, k) - t0(j, k) * std::exp(-cplx(0, 1) * d * col[k])), 1e-14);
        }
}

// Sets up a half-space start: q becomes diag(g, -g/k2) and p becomes diag(exp(i d g)) repeated in
// both blocks.
TEST(Recursion, HalfSpaceStartMatrices) {
    const int N = 2, nf = 2 * N;
    const std::vector<cplx> g = {{3.0, 0.1}, {0.0, 2.0}};
    const cplx k2(9.0, 0.6);
    const double d = 1.3;
    CMatrix q = test_matrix(nf, 0.2), p = test_matrix(nf, 0.4);  // garbage to be overwritten
    homog_layer_mats(N, q.ref(), p.ref(), g.data(), k2, d);
    CMatrix eq(nf, nf), ep(nf, nf);
    for (int i = 0; i < N; ++i) {
        eq(i, i) = g[i];
        eq(N + i, N + i) = -g[i] / k2;
        ep(i, i) = ep(N + i, N + i) = std::exp(cplx(0, 1) * d * g[i]);
    }
    EXPECT_LT(max_abs_diff(q, eq), 1e-15);
    EXPECT_LT(max_abs_diff(p, ep), 1e-15);
}

// ---- link steps --------------------------------------------------------------------------------

struct Blocks {
    // Four square mode blocks, passed to the general steps as w_plus, w_minus, v_plus and v_minus.
    CMatrix wp, wm, vp, vm;
};

Blocks general_blocks(int n) {
    // Four differently seeded matrices, so no block equals or mirrors another by chance.
    return {test_matrix(n, 0.3, 3.0), test_matrix(n, 1.4, 0.5), test_matrix(n, 2.1, 2.0), test_matrix(n, 3.3, -2.5)};
}

TEST(Recursion, TopThenBottomStepRestoresTheState) {
    const int n = 6;
    Blocks b = general_blocks(n);
    // One workspace sized for n is reused by every step call in the loop.
    RecursionWork work(n);
    for (bool symmetric : {false, true}) {
        CMatrix x = test_matrix(n, 0.7), t = test_matrix(n, 1.1);
        cmat_scale(n, x.ref(), 0.2);  // a reflection matrix of modest size keeps w (I + X) regular
        const CMatrix x0 = x, t0 = t;
        if (symmetric) {
            refl_to_adm_sym(b.wp.ref(), b.vp.ref(), x.ref(), t.ref(), n, work);
            // The top step must move X by more than 0.1, so the round trip below is not passed by
            // doing nothing.
            EXPECT_GT(max_abs_diff(x, x0), 0.1);
            // The bottom step with the same blocks undoes the top step, restoring X and T to
            // within 1e-12.
            adm_to_refl_sym(b.wp.ref(), b.vp.ref(), x.ref(), t.ref(), n, work);
        } else {
            refl_to_adm(b.wp.ref(), b.wm.ref(), b.vp.ref(), b.vm.ref(), x.ref(), t.ref(), n, work);
            EXPECT_GT(max_abs_diff(x, x0), 0.1);
            adm_to_refl(b.wp.ref(), b.wm.ref(), b.vp.ref(), b.vm.ref(), x.ref(), t.ref(), n, work);
        }
        EXPECT_LT(max_abs_diff(x, x0), 1e-12) << "symmetric " << symmetric;
        EXPECT_LT(max_abs_diff(t, t0), 1e-12) << "symmetric " << symmetric;
    }
}

// The symmetric steps are the general ones with w_minus = w_plus and v_minus = -v_plus.
TEST(Recursion, GeneralStepsWithSymmetricBlocksEqualSymmetricSteps) {
    const int n = 5;
    Blocks b = general_blocks(n);
    // Builds v_minus = -v_plus, the relation under which the general steps must reduce to the
    // symmetric ones.
    const CMatrix vm = negated(b.vp);
    RecursionWork work(n);
    for (bool top : {true, false}) {
        CMatrix xg = test_matrix(n, 0.9), tg = test_matrix(n, 2.4);
        cmat_scale(n, xg.ref(), 0.3);
        // Both paths start from the same X and T; each general call gets its own copy of the
        // negated block.
        CMatrix xs = xg, ts = tg, vmc = vm;
        if (top) {
            // w_plus is passed twice, as both w blocks.
            refl_to_adm(b.wp.ref(), b.wp.ref(), b.vp.ref(), vmc.ref(), xg.ref(), tg.ref(), n, work);
            refl_to_adm_sym(b.wp.ref(), b.vp.ref(), xs.ref(), ts.ref(), n, work);
        } else {
            adm_to_refl(b.wp.ref(), b.wp.ref(), b.vp.ref(), vmc.ref(), xg.ref(), tg.ref(), n, work);
            adm_to_refl_sym(b.wp.ref(), b.vp.ref(), xs.ref(), ts.ref(), n, work);
        }
        EXPECT_LT(max_abs_diff(xg, xs), 1e-13) << "top " << top;
        EXPECT_LT(max_abs_diff(tg, ts), 1e-13) << "top " << top;
    }
}

// w = I, diagonal v and X: the bottom step is the scalar interface formula per index.
TEST(Recursion, DiagonalBottomStepMatchesClosedForm) {
    const int n = 4;
    const std::vector<cplx> v = {{2.0, 0}, {0.5, 0.1}, {-0.3, -0.02}, {1.0, 1.0}};
    const std::vector<cplx> y = {{1.0, 0}, {0.7, 0.05}, {-0.6, 0}, {0.2, -0.4}};
    CMatrix w = identity(n), vm = diagonal(v);
    CMatrix x = diagonal(y), t = test_matrix(n, 0.5);
    const CMatrix t0 = t;
    RecursionWork work(n);
    adm_to_refl_sym(w.ref(), vm.ref(), x.ref(), t.ref(), n, work);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Worked number for index 0: v = 2 and y = 1 give r = (2-1)/(2+1) = 1/3, and column 0
            // of T is scaled by 2*2/3 = 4/3.
            const cplx r = (i == j) ? (v[i] - y[i]) / (v[i] + y[i]) : 0.0;
            EXPECT_LT(std::abs(x(i, j) - r), 1e-15);
            EXPECT_LT(std::abs(t(i, j) - t0(i, j) * 2.0 * v[j] / (v[j] + y[j])), 1e-14);
        }
}

// The homogeneous-layer forms against the symmetric steps with w = I and V = diag(u) or
// diag(-u/c): the _diag forms on diagonal X and T, the _homog forms on full ones.
TEST(Recursion, HomogeneousFormsMatchSymmetricSteps) {
    const int n = 4;
    // The third constant is purely imaginary, which also covers an evanescent order.
    const std::vector<cplx> u = {{2.0, 0}, {0.5, 0.1}, {0.0, 1.3}, {1.0, -0.2}};
    const cplx c(2.25, 0.04);
    CMatrix w = identity(n);
    RecursionWork work(n);
    for (bool v_is_u : {true, false}) {
        std::vector<cplx> vd(n);
        // v_is_u selects V = diag(u) or V = diag(-u/c), the two half-blocks that homog_layer_mats
        // builds.
        for (int i = 0; i < n; ++i) vd[i] = v_is_u ? u[i] : -u[i] / c;
        CMatrix v = diagonal(vd);
        for (bool top : {true, false}) {
            // Diagonal forms.
            CMatrix xd = diagonal({{0.3, 0.1}, {-0.2, 0}, {0.1, -0.4}, {0.5, 0.5}});
            CMatrix td = diagonal({{1, 0}, {0.5, -0.5}, {2, 1}, {0, 1}});
            CMatrix xs = xd, ts = td;
            if (top) {
                refl_to_adm_diag(v_is_u, u.data(), c, xd.ref(), td.ref(), n);
                refl_to_adm_sym(w.ref(), v.ref(), xs.ref(), ts.ref(), n, work);
            } else {
                adm_to_refl_diag(v_is_u, u.data(), c, xd.ref(), td.ref(), n);
                adm_to_refl_sym(w.ref(), v.ref(), xs.ref(), ts.ref(), n, work);
            }
            EXPECT_LT(max_abs_diff(xd, xs), 1e-14) << v_is_u << top;
            EXPECT_LT(max_abs_diff(td, ts), 1e-14) << v_is_u << top;

            // Full forms.
            CMatrix xh = test_matrix(n, 0.4), th = test_matrix(n, 1.6), w1(n, n), w2(n, n);
            // As in the round-trip test, X is kept small so the steps stay regular.
            cmat_scale(n, xh.ref(), 0.2);
            xs = xh;
            ts = th;
            std::vector<cplx> s(n);
            if (top) {
                refl_to_adm_homog(v_is_u, u.data(), c, s.data(), xh.ref(), th.ref(), w1.ref(), w2.ref(), n);
                refl_to_adm_sym(w.ref(), v.ref(), xs.ref(), ts.ref(), n, work);
                // The top form must also leave the diagonal of V in s.
                for (int i = 0; i < n; ++i) EXPECT_LT(std::abs(s[i] - vd[i]), 1e-15);
            } else {
                adm_to_refl_homog(v_is_u, u.data(), c, s.data(), xh.ref(), th.ref(), w1.ref(), w2.ref(), n);
                adm_to_refl_sym(w.ref(), v.ref(), xs.ref(), ts.ref(), n, work);
                // The bottom form leaves 0.5 / V_ii in s instead.
                for (int i = 0; i < n; ++i) EXPECT_LT(std::abs(s[i] - 0.5 / vd[i]), 1e-15);
            }
            EXPECT_LT(max_abs_diff(xh, xs), 1e-13) << v_is_u << top;
            EXPECT_LT(max_abs_diff(th, ts), 1e-13) << v_is_u << top;
        }
    }
}

// A singular matrix inside a step is replaced by the identity and the step goes on.
TEST(Recursion, SingularLinkStepStaysFinite) {
    const int n = 3;
    CMatrix w = identity(n), v = diagonal({{1, 0}, {2, 0}, {3, 0}});
    CMatrix x = negated(v), t = identity(n);  // X w + v = 0
    RecursionWork work(n);
    // The step must finish and give finite numbers, not fail on the singular matrix.
    adm_to_refl_sym(w.ref(), v.ref(), x.ref(), t.ref(), n, work);
    // F = I stands in for -(X w + v)^-1, so X := X w - v = -2 v.
    EXPECT_LT(max_abs_diff(x, negated(diagonal({{2, 0}, {4, 0}, {6, 0}}))), 1e-15);
}

// ---- physics ------------------------------------------------------------------------------------

// A plane wave from the superstrate (n1) onto a substrate (n2), optionally through a film (nf,
// thickness h). Every order is independent in the TE/TM basis, so per order and polarisation
// the stack's R and T are the textbook Fresnel (no film) and Airy (film) amplitudes: E fields
// for TE, H fields for TM.
struct Slab {
    // Case label that the failure messages print.
    const char* what;
    // Refractive indices of superstrate, film and substrate.
    cplx n1, nf, n2;
    double h;  // film thickness; 0 means no film
    // Incidence angles in degrees: polar theta and azimuth phi.
    double theta_deg, phi_deg;
};

struct Media {
    // Normal wavevector component of each order in one medium.
    std::vector<cplx> kz;
    // Squared wavenumber (k0 n)^2 in that medium.
    cplx k2;
};

TEST(Recursion, StackOfHomogeneousMediaGivesFresnelAndAiry) {
    const double lambda = 0.6328, perd = 1.7;
    // iomin = -1 with N = 3 covers orders -1, 0 and 1. The total-internal-reflection case has 1.5
    // sin 60 deg = 1.30 > 1, which makes order 0 evanescent below.
    const int iomin = -1, N = 3, nf2 = 2 * N;
    const Slab cases[] = {
        {"normal incidence, glass", {1.0, 0}, {1.0, 0}, {1.5, 0}, 0.0, 0.0, 0.0},
        {"oblique conical, absorbing substrate", {1.0, 0}, {1.0, 0}, {1.5, 0.3}, 0.0, 35.0, 25.0},
        {"total internal reflection", {1.5, 0}, {1.0, 0}, {1.0, 0}, 0.0, 60.0, 0.0},
        {"film at normal incidence", {1.0, 0}, {2.1, 0}, {1.5, 0}, 0.21, 0.0, 0.0},
        {"absorbing film, oblique conical", {1.33, 0}, {0.2, 3.4}, {1.5, 0.01}, 0.05, 40.0, 70.0},
    };
    for (const Slab& s : cases) {
        // Free-space wavenumber: 2 pi / 0.6328 is about 9.93.
        const double k0 = 2 * pi / lambda;
        const double th = radians(s.theta_deg), ph = radians(s.phi_deg);
        StackState st(N);
        // The tangential wavevector is set by the real part of the superstrate index.
        const double ksup = s.n1.real() * k0;
        // Fills each order's kx, its index and its squared tangential wavenumber, spaced by the
        // grating vector 2 pi / perd.
        order_wavevectors(iomin, N, 2 * pi / perd, ksup * std::sin(th) * std::cos(ph),
                          ksup * std::sin(th) * std::sin(ph), st.kx.data(), st.order_index.data(), st.kt2.data());
        auto medium = [&](cplx n) {
            Media m{std::vector<cplx>(N), k0 * k0 * n * n};
            order_kz(N, true, m.k2, st.order_index.data(), st.kt2.data(), m.kz.data(), k0);
            return m;
        };
        // Each medium gets its own kz array for the same set of tangential wavevectors.
        const Media sup = medium(s.n1), film = medium(s.nf), sub = medium(s.n2);

        // Substrate start; with zero thickness T starts as the identity.
        homog_layer_mats(N, st.bnd_matrix.ref(), st.trans_matrix.ref(), sub.kz.data(), sub.k2, 0.0);
        CMatrix scratch(nf2, nf2);
        // A film takes three steps: a bottom step into the film's mode basis, propagation over h,
        // and a top step back to admittance form.
        if (s.h > 0) {
            // Film modes: w_plus = w_minus = I, v_minus = -v_plus (backward waves).
            cmat_set_diag(nf2, st.blocks.w_plus.ref(), 1.0);
            cmat_set_diag(nf2, st.blocks.w_minus.ref(), 1.0);
            // Writes v_plus = diag(kz, -kz/k2). The phase matrix written to scratch is not used.
            homog_layer_mats(N, st.blocks.v_plus.ref(), scratch.ref(), film.kz.data(), film.k2, 0.0);
            st.blocks.v_minus = negated(st.blocks.v_plus);
            ModeBlocks& b = st.blocks;
            adm_to_refl(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), st.bnd_matrix.ref(),
                        st.trans_matrix.ref(), nf2, st.work);
            // Forward and backward waves in a homogeneous film share the same kz, so the same
            // array serves both blocks.
            layer_phase(s.h, film.kz.data(), film.kz.data(), st.bnd_matrix.ref(), st.trans_matrix.ref(), N);
            refl_to_adm(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), st.bnd_matrix.ref(),
                        st.trans_matrix.ref(), nf2, st.work);
        }
        // Superstrate half-space: w = I, v = diag(kz, -kz/k2).
        CMatrix w = identity(nf2), v(nf2, nf2);
        homog_layer_mats(N, v.ref(), scratch.ref(), sup.kz.data(), sup.k2, 0.0);
        // The superstrate's bottom step turns the state into the reflection and transmission of
        // the whole stack.
        adm_to_refl_sym(w.ref(), v.ref(), st.bnd_matrix.ref(), st.trans_matrix.ref(), nf2, st.work);

        // Permittivities ordered from superstrate to substrate; the layer thicknesses list only
        // the film, or nothing.
        const std::vector<cplx> eps =
            s.h > 0 ? std::vector<cplx>{s.n1 * s.n1, s.nf * s.nf, s.n2 * s.n2} : std::vector<cplx>{s.n1 * s.n1, s.n2 * s.n2};
        const std::vector<double> d = s.h > 0 ? std::vector<double>{s.h} : std::vector<double>{};
        for (int j = 0; j < N; ++j) {
            // The last argument chooses TE (false) or TM (true). The TE amplitude sits at diagonal
            // entry j and the TM amplitude at N + j.
            const thin_film::Amplitudes te = thin_film::amplitudes(eps, d, k0, st.kt2[j], false);
            const thin_film::Amplitudes tm = thin_film::amplitudes(eps, d, k0, st.kt2[j], true);
            EXPECT_LT(std::abs(st.bnd_matrix(j, j) - te.r), 1e-12) << s.what << " TE order " << iomin + j;
            EXPECT_LT(std::abs(st.trans_matrix(j, j) - te.t), 1e-12) << s.what << " TE order " << iomin + j;
            EXPECT_LT(std::abs(st.bnd_matrix(N + j, N + j) - tm.r), 1e-12) << s.what << " TM order " << iomin + j;
            EXPECT_LT(std::abs(st.trans_matrix(N + j, N + j) - tm.t), 1e-12) << s.what << " TM order " << iomin + j;
        }
        // No coupling between orders or polarisations.
        for (int c = 0; c < nf2; ++c)
            for (int r = 0; r < nf2; ++r)
                if (r != c) {
                    EXPECT_LT(std::abs(st.bnd_matrix(r, c)), 1e-13) << s.what;
                    EXPECT_LT(std::abs(st.trans_matrix(r, c)), 1e-13) << s.what;
                }
    }
}

}  // namespace
}  // namespace vexint
