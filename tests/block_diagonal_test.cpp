#include "solver/uncalled/block_diagonal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/constants.hpp"
#include "solver/matrix_kit.hpp"
#include "solver/recursion.hpp"
#include "solver/uncalled/matrix_kit.hpp"
#include "tests/test_matrices.hpp"
#include "tests/thin_film.hpp"

namespace vexint {
namespace {

// Replacement determinant of a singular 2 x 2 block: single-precision 1e-10 widened to double.
constexpr double kFloor = 1.000000013351432e-10;

cplx sample(int seed, int i, int j) {
    return cplx(std::sin(1.3 * seed + 0.7 * i + 2.1 * j), std::cos(0.5 * seed - 1.1 * i + 0.3 * j));
}

// Compact M x 4 matrix of well-conditioned blocks (diagonal elements pushed away from zero).
CMatrix compact_sample(int m, int seed) {
    CMatrix x(m, 4);
    for (int i = 0; i < m; ++i)
        for (int k = 0; k < 4; ++k) x(i, k) = sample(seed, i, k) + ((k == 0 || k == 3) ? 3.0 : 0.0);
    return x;
}

// Full 2M x 2M matrix with every element set, off-block ones included.
CMatrix full_sample(int m, int seed) { return testing::test_matrix(2 * m, seed, 3.0); }

// Element (r, c) of a full matrix belongs to an order's block when r and c name the same order.
bool in_block(int r, int c, int m) { return r % m == c % m; }

// The full block-diagonal matrix a compact one stands for: row i's four values go to
// (i,i), (i,M+i), (M+i,i), (M+i,M+i), zeros elsewhere.
CMatrix to_full(const CMatrix& x) {
    const int m = x.rows;
    CMatrix f(2 * m, 2 * m);
    for (int i = 0; i < m; ++i) {
        f(i, i) = x(i, 0);
        f(i, m + i) = x(i, 1);
        f(m + i, i) = x(i, 2);
        f(m + i, m + i) = x(i, 3);
    }
    return f;
}

CMatrix dense_mul(CMatrix a, CMatrix b) {
    CMatrix c(a.rows, a.rows);
    cmat_mul(a.rows, a.ref(), b.ref(), c.ref());
    return c;
}

void expect_near_all(const CMatrix& got, const CMatrix& want, double tol, bool blocks_only = false) {
    const int m = got.rows / 2;
    for (int j = 0; j < got.cols; ++j)
        for (int i = 0; i < got.rows; ++i)
            if (!blocks_only || in_block(i, j, m)) {
                EXPECT_LE(std::abs(got(i, j) - want(i, j)), tol * (1.0 + std::abs(want(i, j)))) << i << "," << j;
            }
}

// ---- Determinant floor: the same rule in bd_inv and inside both link steps -----------------

struct FloorCase {
    const char* name;
    cplx a, b, c, d;  // block row by row
    cplx det_used;    // determinant the inverse must be formed with
};

const FloorCase kFloorCases[] = {
    {"exactly singular", 1.0, 2.0, 3.0, 6.0, kFloor},
    {"det 1e-10 replaced (inclusive)", 1e-10, 0.0, 0.0, 1.0, kFloor},
    {"both parts -1e-10 replaced", cplx(-1e-10, -1e-10), 0.0, 0.0, 1.0, kFloor},
    {"rounding-level det replaced", 1.0, 2.0, 3.0, 6.0 + 2e-11, kFloor},
    {"det 1.1e-10 kept", 1.1e-10, 0.0, 0.0, 1.0, 1.1e-10},
    {"Re small but Im -1e-9 kept", cplx(5e-11, -1e-9), 0.0, 0.0, 1.0, cplx(5e-11, -1e-9)},
    {"Im small but Re -1e-9 kept", cplx(-1e-9, 5e-11), 0.0, 0.0, 1.0, cplx(-1e-9, 5e-11)},
    {"ordinary block", 2.0, cplx(0.0, 1.0), -1.0, 3.0, cplx(6.0, 1.0)},
};

TEST(BlockDiagonal, DeterminantFloorInInverseAndLinkSteps) {
    const int m = 2;  // the case sits in order 1, an identity block in order 0
    for (const FloorCase& fc : kFloorCases) {
        SCOPED_TRACE(fc.name);
        const cplx want[4] = {fc.d / fc.det_used, -fc.b / fc.det_used, -fc.c / fc.det_used, fc.a / fc.det_used};
        const auto expect_inverse = [&](const CMatrix& full) {
            const cplx got[4] = {full(1, 1), full(1, 3), full(3, 1), full(3, 3)};
            for (int k = 0; k < 4; ++k) {
                EXPECT_TRUE(std::isfinite(got[k].real()) && std::isfinite(got[k].imag()));
                EXPECT_LE(std::abs(got[k] - want[k]), 1e-15 * std::abs(want[k]) + 1e-300) << k;
            }
        };
        CMatrix zero(m, 4), ident(m, 4), minus_ident(m, 4), blk(m, 4);
        for (int i = 0; i < m; ++i) {
            ident(i, 0) = ident(i, 3) = 1.0;
            minus_ident(i, 0) = minus_ident(i, 3) = -1.0;
        }
        blk = ident;
        blk(1, 0) = fc.a;
        blk(1, 1) = fc.b;
        blk(1, 2) = fc.c;
        blk(1, 3) = fc.d;

        CMatrix inv = blk;
        int info = -1;
        bd_inv(m, inv.ref(), info);
        EXPECT_EQ(info, 0);
        expect_inverse(to_full(inv));

        // Top step with X = 0: F = w_plus, so X and T (from I) both become inv(w_plus).
        CMatrix x(2 * m, 2 * m), t = to_full(ident);
        refl_to_adm_bd(blk.ref(), zero.ref(), ident.ref(), zero.ref(), x.ref(), t.ref(), m);
        expect_inverse(x);
        expect_inverse(t);

        // Bottom step with X = 0 and v_plus = -I: R = inv(v_minus).
        x = CMatrix(2 * m, 2 * m);
        t = to_full(ident);
        adm_to_refl_bd(ident.ref(), zero.ref(), minus_ident.ref(), blk.ref(), x.ref(), t.ref(), m);
        expect_inverse(x);
    }
    int info = -1;
    bd_inv(0, MatRef{}, info);
    EXPECT_EQ(info, 0);
}

// ---- Off-block elements of the full results ------------------------------------------------

// Four compact matrices for the routines' compact arguments.
struct CompactArgs {
    CMatrix a = compact_sample(3, 1), b = compact_sample(3, 2), c = compact_sample(3, 3), d = compact_sample(3, 4);
};

struct OffBlockCase {
    const char* name;
    // Runs the routine on full matrices p (first full output) and t (second, or unused).
    void (*run)(CompactArgs&, int, MatRef, MatRef);
    bool p_zeroed;  // off-block of p zeroed, otherwise kept; t's are always kept
};

const OffBlockCase kOffBlockCases[] = {
    {"bd_mul_to_full", [](CompactArgs& k, int m, MatRef p, MatRef) { bd_mul_to_full(m, p, k.a.ref(), p); }, false},
    {"bd_bd_mul_to_full",
     [](CompactArgs& k, int m, MatRef p, MatRef) { bd_bd_mul_to_full(m, k.a.ref(), k.b.ref(), p); }, true},
    {"refl_to_adm_bd",
     [](CompactArgs& k, int m, MatRef p, MatRef t) {
         refl_to_adm_bd(k.a.ref(), k.b.ref(), k.c.ref(), k.d.ref(), p, t, m);
     },
     true},
    {"adm_to_refl_bd",
     [](CompactArgs& k, int m, MatRef p, MatRef t) {
         adm_to_refl_bd(k.a.ref(), k.b.ref(), k.c.ref(), k.d.ref(), p, t, m);
     },
     true},
};

TEST(BlockDiagonal, OffBlockElementsZeroedOrKept) {
    const int m = 3;
    CompactArgs args;
    for (const OffBlockCase& oc : kOffBlockCases) {
        SCOPED_TRACE(oc.name);
        const CMatrix p0 = full_sample(m, 7), t0 = full_sample(m, 8);
        CMatrix p = p0, t = t0;
        oc.run(args, m, p.ref(), t.ref());
        for (int j = 0; j < 2 * m; ++j)
            for (int i = 0; i < 2 * m; ++i) {
                if (in_block(i, j, m)) {
                    EXPECT_NE(p(i, j), p0(i, j)) << i << "," << j;
                    continue;
                }
                EXPECT_EQ(p(i, j), oc.p_zeroed ? cplx(0.0, 0.0) : p0(i, j)) << i << "," << j;
                EXPECT_EQ(t(i, j), t0(i, j)) << i << "," << j;
            }
    }
    // No order: nothing is touched.
    CMatrix p = full_sample(1, 9);
    const CMatrix p0 = p;
    for (const OffBlockCase& oc : kOffBlockCases) oc.run(args, 0, p.ref(), p.ref());
    expect_near_all(p, p0, 0.0);
}

// ---- Compact arithmetic against the same operations on dense matrices ----------------------

TEST(BlockDiagonal, CompactArithmeticMatchesDense) {
    for (int m : {1, 3}) {
        SCOPED_TRACE(m);
        CMatrix x = compact_sample(m, 11), y = compact_sample(m, 12), q = full_sample(m, 13);
        const CMatrix xf = to_full(x), yf = to_full(y);
        CMatrix z(m, 4), p = full_sample(m, 14);

        // Off-block elements of q must not enter: dense products keep them, block elements don't see them.
        bd_mul_to_full(m, q.ref(), x.ref(), p.ref());
        expect_near_all(p, dense_mul(q, xf), 1e-14, true);

        bd_bd_mul_to_full(m, x.ref(), y.ref(), p.ref());
        expect_near_all(p, dense_mul(xf, yf), 1e-14);

        bd_mul_to_bd(m, x.ref(), q.ref(), z.ref());
        expect_near_all(to_full(z), dense_mul(xf, q), 1e-14, true);

        bd_mul_to_bd_rev(m, q.ref(), x.ref(), z.ref());
        expect_near_all(to_full(z), dense_mul(q, xf), 1e-14, true);

        bd_add(m, x.ref(), y.ref(), z.ref());
        CMatrix sum = xf;
        for (std::size_t k = 0; k < sum.data.size(); ++k) sum.data[k] += yf.data[k];
        expect_near_all(to_full(z), sum, 0.0);

        z = x;
        int info = -1;
        bd_inv(m, z.ref(), info);
        expect_near_all(dense_mul(xf, to_full(z)), testing::identity(2 * m), 1e-14);
    }
}

// ---- Link steps ----------------------------------------------------------------------------

TEST(BlockDiagonal, TopStepUndoesBottomStep) {
    const int m = 3;
    CMatrix wp = compact_sample(m, 21), wm = compact_sample(m, 22), vp = compact_sample(m, 23),
            vm = compact_sample(m, 24);
    const CMatrix x0 = to_full(compact_sample(m, 25));
    const CMatrix t0 = full_sample(m, 26);
    CMatrix x = x0, t = t0;
    adm_to_refl_bd(wp.ref(), wm.ref(), vp.ref(), vm.ref(), x.ref(), t.ref(), m);
    refl_to_adm_bd(wp.ref(), wm.ref(), vp.ref(), vm.ref(), x.ref(), t.ref(), m);
    expect_near_all(x, x0, 1e-13);
    expect_near_all(t, t0, 1e-13);
}

// A bare interface from an incident medium 1 onto a substrate 2, with the fields of each order
// written in an arbitrary per-order basis f' = B f, g' = C g. The mode amplitudes do not depend
// on that basis, so the bottom step must give the Fresnel coefficients per order (TM for the
// magnetic field), with t = 1 + r for both.
TEST(BlockDiagonal, InterfaceGivesFresnelCoefficientsInAnyPerOrderBasis) {
    const int m = 3;
    const double k0 = 2.0 * pi / 0.6328;
    const cplx eps1 = 1.0, eps2 = cplx(2.25, 0.04);
    const double kx[m] = {0.3 * k0, -0.7 * k0, 1.4 * k0};  // the last order is evanescent in medium 1
    const auto kz = [&](cplx eps, double k) { return std::sqrt(k0 * k0 * eps - k * k); };

    CMatrix b = compact_sample(m, 31), c = compact_sample(m, 32);
    CMatrix wp(m, 4), vp(m, 4), vm(m, 4), x(2 * m, 2 * m), t(2 * m, 2 * m), r_te(m, 1), r_tm(m, 1);
    for (int i = 0; i < m; ++i) {
        const cplx kz1 = kz(eps1, kx[i]), kz2 = kz(eps2, kx[i]);
        const cplx y1[2] = {kz1, -kz1 / (k0 * k0 * eps1)}, y2[2] = {kz2, -kz2 / (k0 * k0 * eps2)};
        r_te(i, 0) = thin_film::amplitudes({eps1, eps2}, {}, k0, kx[i] * kx[i], false).r;
        r_tm(i, 0) = thin_film::amplitudes({eps1, eps2}, {}, k0, kx[i] * kx[i], true).r;
        const cplx bb[2][2] = {{b(i, 0), b(i, 1)}, {b(i, 2), b(i, 3)}};
        const cplx cc[2][2] = {{c(i, 0), c(i, 1)}, {c(i, 2), c(i, 3)}};
        const cplx det = bb[0][0] * bb[1][1] - bb[0][1] * bb[1][0];
        const cplx binv[2][2] = {{bb[1][1] / det, -bb[0][1] / det}, {-bb[1][0] / det, bb[0][0] / det}};
        const int idx[2] = {i, m + i};
        for (int r = 0; r < 2; ++r)
            for (int s = 0; s < 2; ++s) {
                // w' = B; v'_plus = C diag(y1) = -v'_minus; X' = C diag(y2) B^-1; T' = B^-1.
                wp(i, 2 * r + s) = bb[r][s];
                vp(i, 2 * r + s) = cc[r][s] * y1[s];
                vm(i, 2 * r + s) = -vp(i, 2 * r + s);
                x(idx[r], idx[s]) = cc[r][0] * y2[0] * binv[0][s] + cc[r][1] * y2[1] * binv[1][s];
                t(idx[r], idx[s]) = binv[r][s];
            }
    }
    adm_to_refl_bd(wp.ref(), wp.ref(), vp.ref(), vm.ref(), x.ref(), t.ref(), m);
    for (int i = 0; i < m; ++i) {
        SCOPED_TRACE(i);
        const cplx want_r[2][2] = {{r_te(i, 0), 0.0}, {0.0, r_tm(i, 0)}};
        const int idx[2] = {i, m + i};
        for (int r = 0; r < 2; ++r)
            for (int s = 0; s < 2; ++s) {
                const cplx want_t = (r == s ? 1.0 : 0.0) + want_r[r][s];
                EXPECT_LT(std::abs(x(idx[r], idx[s]) - want_r[r][s]), 1e-13);
                EXPECT_LT(std::abs(t(idx[r], idx[s]) - want_t), 1e-13);
            }
    }
}

// ---- Agreement with the general link steps -------------------------------------------------

CMatrix to_compact(const CMatrix& f) {
    const int m = f.rows / 2;
    CMatrix x(m, 4);
    for (int i = 0; i < m; ++i) {
        x(i, 0) = f(i, i);
        x(i, 1) = f(i, m + i);
        x(i, 2) = f(m + i, i);
        x(i, 3) = f(m + i, m + i);
    }
    return x;
}

// A layer's four mode blocks as full block-diagonal matrices, its propagation constants and thickness.
struct Layer {
    CMatrix wp, wm, vp, vm;
    std::vector<cplx> gamma;
    double d;
};

// Carries X and T through bottom step, propagation and top step of every layer twice, with the
// general steps on the full blocks and with the block-diagonal steps on their compact forms,
// and compares the two after every link step.
void expect_same_path(int m, const CMatrix& x0, const CMatrix& t0, std::vector<Layer>& layers) {
    const int n = 2 * m;
    RecursionWork work(n);
    CMatrix x = x0, t = t0, xb = x0, tb = t0;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        SCOPED_TRACE(l);
        Layer& ly = layers[l];
        CMatrix wp = to_compact(ly.wp), wm = to_compact(ly.wm), vp = to_compact(ly.vp), vm = to_compact(ly.vm);
        adm_to_refl(ly.wp.ref(), ly.wm.ref(), ly.vp.ref(), ly.vm.ref(), x.ref(), t.ref(), n, work);
        adm_to_refl_bd(wp.ref(), wm.ref(), vp.ref(), vm.ref(), xb.ref(), tb.ref(), m);
        expect_near_all(xb, x, 1e-12);
        expect_near_all(tb, t, 1e-12);
        layer_phase(ly.d, ly.gamma.data(), ly.gamma.data(), x.ref(), t.ref(), m);
        layer_phase(ly.d, ly.gamma.data(), ly.gamma.data(), xb.ref(), tb.ref(), m);
        refl_to_adm(ly.wp.ref(), ly.wm.ref(), ly.vp.ref(), ly.vm.ref(), x.ref(), t.ref(), n, work);
        refl_to_adm_bd(wp.ref(), wm.ref(), vp.ref(), vm.ref(), xb.ref(), tb.ref(), m);
        expect_near_all(xb, x, 1e-12);
        expect_near_all(tb, t, 1e-12);
    }
}

// Homogeneous films at classical incidence on an absorbing substrate: every block is diagonal
// (w = I, v = diag(kz, -kz/k2), backward waves with -v), so no order couples to another.
TEST(BlockDiagonal, FollowsGeneralStepsThroughHomogeneousLayers) {
    const int m = 3;
    const double k0 = 2.0 * pi / 0.6328, grating_k = 2.0 * pi / 0.9;
    const auto kz_of = [&](cplx eps) {
        std::vector<cplx> kz(m);
        for (int i = 0; i < m; ++i) {
            const double kx = k0 * std::sin(0.4) + (i - 1) * grating_k;
            kz[static_cast<std::size_t>(i)] = std::sqrt(k0 * k0 * eps - kx * kx);
        }
        return kz;
    };
    const auto layer = [&](cplx eps, double d) {
        Layer ly{testing::identity(2 * m), testing::identity(2 * m), CMatrix(2 * m, 2 * m), CMatrix(), kz_of(eps), d};
        CMatrix unused(2 * m, 2 * m);
        homog_layer_mats(m, ly.vp.ref(), unused.ref(), ly.gamma.data(), k0 * k0 * eps, 0.0);
        ly.vm = ly.vp;
        cmat_neg(2 * m, ly.vm.ref());
        return ly;
    };
    const cplx eps_sub(2.25, 0.1);
    std::vector<cplx> kz_sub = kz_of(eps_sub);
    CMatrix x(2 * m, 2 * m), t(2 * m, 2 * m);
    homog_layer_mats(m, x.ref(), t.ref(), kz_sub.data(), k0 * k0 * eps_sub, 0.2);
    std::vector<Layer> layers;
    layers.push_back(layer(4.0, 0.1));
    layers.push_back(layer(cplx(0.2, 3.4) * cplx(0.2, 3.4), 0.03));  // metal: every order evanescent
    layers.push_back(layer(1.9, 0.5));
    layers.push_back(layer(1.0, 0.0));  // superstrate
    expect_same_path(m, x, t, layers);
}

// Arbitrary 2 x 2 blocks per order, the two polarisations coupled. With one order every
// matrix is a single block, so the two forms must agree on full 2 x 2 matrices.
TEST(BlockDiagonal, FollowsGeneralStepsWithCoupledPolarisations) {
    for (int m : {1, 3}) {
        SCOPED_TRACE(m);
        std::vector<Layer> layers;
        for (int l = 0; l < 3; ++l) {
            std::vector<cplx> gamma(static_cast<std::size_t>(m));
            for (int i = 0; i < m; ++i) gamma[static_cast<std::size_t>(i)] = cplx(5.0 + i - l, 0.5 + 0.2 * i);
            layers.push_back({to_full(compact_sample(m, 10 * l + 1)), to_full(compact_sample(m, 10 * l + 2)),
                              to_full(compact_sample(m, 10 * l + 3)), to_full(compact_sample(m, 10 * l + 4)),
                              gamma, 0.3});
        }
        expect_same_path(m, to_full(compact_sample(m, 41)), to_full(compact_sample(m, 42)), layers);
    }
}

// Where the two forms part: a singular F is inverted into the identity by the general step and
// with the floored determinant by the block-diagonal one.
TEST(BlockDiagonal, SingularBlockIsWhereTheFormsDiffer) {
    CMatrix wp(2, 2), zero(2, 2), ident = testing::identity(2), x(2, 2), t = testing::identity(2);
    wp(0, 0) = 1.0;
    wp(0, 1) = 2.0;
    wp(1, 0) = 3.0;
    wp(1, 1) = 6.0;
    CMatrix xb = x, tb = t, cwp = to_compact(wp), czero = to_compact(zero), cident = to_compact(ident);
    RecursionWork work(2);
    refl_to_adm(wp.ref(), zero.ref(), ident.ref(), zero.ref(), x.ref(), t.ref(), 2, work);
    refl_to_adm_bd(cwp.ref(), czero.ref(), cident.ref(), czero.ref(), xb.ref(), tb.ref(), 1);
    expect_near_all(x, ident, 0.0);
    EXPECT_EQ(xb(0, 0), cplx(6.0 / kFloor, 0.0));
    EXPECT_EQ(tb(1, 1), cplx(1.0 / kFloor, 0.0));
}

}  // namespace
}  // namespace vexint
