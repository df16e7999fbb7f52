// Link steps told that their mode blocks hold one 2 x 2 block per order take O(N^2) products,
// and 2 x 2 steps while the recursion matrices couple no orders; both must give what the dense
// products and the dense inverse give, from single steps up to whole stacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "solver/field_matrices.hpp"
#include "solver/kinematics.hpp"
#include "solver/recursion.hpp"
#include "tests/stack_harness.hpp"
#include "tests/test_matrices.hpp"

namespace vexint {
namespace {

using testing::max_abs_diff;
using testing::test_matrix;

// a with everything outside the per-order blocks (order m at m and n/2 + m) set to zero.
CMatrix per_order_part(CMatrix a) {
    const int h = a.rows / 2;
    for (int j = 0; j < a.cols; ++j)
        for (int i = 0; i < a.rows; ++i)
            if (i != j && i != (j < h ? j + h : j - h)) a(i, j) = 0.0;
    return a;
}

double max_abs(const CMatrix& a) {
    double m = 0.0;
    for (const cplx& z : a.data) m = std::max(m, std::abs(z));
    return m;
}

bool off_blocks_zero(const CMatrix& a) { return max_abs_diff(a, per_order_part(a)) == 0.0; }

ModeBlocks per_order_blocks(int n) {
    ModeBlocks b(n);
    b.w_plus = per_order_part(test_matrix(n, 0.4, 2.5));
    b.w_minus = per_order_part(test_matrix(n, 1.1, 0.5));
    b.v_plus = per_order_part(test_matrix(n, 2.3, 3.0));
    b.v_minus = per_order_part(test_matrix(n, 0.8, -2.0));
    return b;
}

enum class Step { top, top_sym, bottom, bottom_sym };

void apply(Step step, const ModeBlocks& b, CMatrix& x, CMatrix& t, RecursionWork& work, BlockShape shape) {
    const int n = x.rows;
    auto r = [](const CMatrix& m) { return MatRef{const_cast<cplx*>(m.data.data()), m.rows, m.cols, m.rows}; };
    switch (step) {
        case Step::top:
            refl_to_adm(r(b.w_plus), r(b.w_minus), r(b.v_plus), r(b.v_minus), x.ref(), t.ref(), n, work, shape);
            break;
        case Step::top_sym:
            refl_to_adm_sym(r(b.w_plus), r(b.v_plus), x.ref(), t.ref(), n, work, shape);
            break;
        case Step::bottom:
            adm_to_refl(r(b.w_plus), r(b.w_minus), r(b.v_plus), r(b.v_minus), x.ref(), t.ref(), n, work, shape);
            break;
        case Step::bottom_sym:
            adm_to_refl_sym(r(b.w_plus), r(b.v_plus), x.ref(), t.ref(), n, work, shape);
            break;
    }
}

TEST(BlockShape, PerOrderStepsAgreeWithDenseOnes) {
    const int n = 10;
    ModeBlocks b = per_order_blocks(n);
    const Step steps[] = {Step::top, Step::top_sym, Step::bottom, Step::bottom_sym};
    const char* const names[] = {"top", "top sym", "bottom", "bottom sym"};
    for (bool coupled : {true, false})
        for (int s = 0; s < 4; ++s) {
            const std::string what = std::string(names[s]) + (coupled ? ", coupled X and T" : ", per-order X and T");
            CMatrix x = test_matrix(n, 3.7, 0.3), t = test_matrix(n, 5.1, 1.0);
            if (!coupled) {
                x = per_order_part(x);
                t = per_order_part(t);
            }
            CMatrix x_dense = x, t_dense = t;
            RecursionWork work;
            apply(steps[s], b, x, t, work, BlockShape::per_order);
            apply(steps[s], b, x_dense, t_dense, work, BlockShape::full);
            EXPECT_LT(max_abs_diff(x, x_dense), 1e-13 * max_abs(x_dense)) << what;
            EXPECT_LT(max_abs_diff(t, t_dense), 1e-13 * max_abs(t_dense)) << what;
            if (!coupled) {
                EXPECT_TRUE(off_blocks_zero(x)) << what;
                EXPECT_TRUE(off_blocks_zero(t)) << what;
            }
        }
}

// An order whose 2 x 2 block of w_plus + w_minus X is singular makes the whole matrix singular,
// which the dense inverse turns into the identity: the per-order route must not invert the
// other orders on their own.
TEST(BlockShape, SingularOrderBlockTakesTheDenseInverse) {
    const int n = 6;
    ModeBlocks b = per_order_blocks(n);
    const int h = n / 2;
    for (int i : {0, h})
        for (int j : {0, h}) {
            b.w_plus(i, j) = 0.0;
            b.w_minus(i, j) = 0.0;
        }
    CMatrix x = per_order_part(test_matrix(n, 3.7, 0.3)), t = per_order_part(test_matrix(n, 5.1, 1.0));
    CMatrix x_dense = x, t_dense = t;
    RecursionWork work;
    apply(Step::top, b, x, t, work, BlockShape::per_order);
    apply(Step::top, b, x_dense, t_dense, work, BlockShape::full);
    EXPECT_EQ(max_abs_diff(t, t_dense), 0.0);  // T times the identity
    EXPECT_LT(max_abs_diff(x, x_dense), 1e-13 * max_abs(x_dense));
}

// The stack driver's steps for the substrate, homogeneous films and the superstrate, with every
// link step told that its blocks are dense; grating layers take the driver's own step, whose
// blocks are dense anyway.
harness::StackRun run_dense(const harness::Stack& s) {
    using namespace harness;
    const int n = s.iomax - s.iomin + 1, nf = 2 * n;
    const double k0 = (kPi + kPi) / s.lambda;
    const double th = s.theta_deg * kPi / 180.0, ph = s.phi_deg * kPi / 180.0;
    const double k_sup = s.n_sup.real() * k0;
    StackRun r{k0 * k0 * s.n_sup * s.n_sup, k0 * k0 * s.n_sub * s.n_sub, -s.iomin, StackState(n), {}, {}};
    StackState& st = r.st;
    ModeBlocks& b = st.blocks;
    const StackTrace quiet;
    const auto link = [&](bool top) {
        if (top)
            refl_to_adm(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), st.bnd_matrix.ref(),
                        st.trans_matrix.ref(), nf, st.work, BlockShape::full);
        else
            adm_to_refl(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), st.bnd_matrix.ref(),
                        st.trans_matrix.ref(), nf, st.work, BlockShape::full);
    };
    const auto rotation = [&] {
        rot_mat(1, ph, st.kx.data(), st.ky, b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), n);
    };
    stack_orders(st, s.iomin, (kPi + kPi) / s.perd, std::sin(th) * k_sup * std::cos(ph),
                 std::sin(th) * k_sup * std::sin(ph), r.k2_sup);
    order_kz(n, true, r.k2_sub, st.order_index.data(), st.kt2.data(), st.kz_sub.data());
    homog_layer_mats(n, st.bnd_matrix.ref(), st.trans_matrix.ref(), st.kz_sub.data(), r.k2_sub, s.d_sub);
    rotation();
    link(true);
    for (const Layer& l : s.layers) {
        if (l.n.size() > 1) {
            std::vector<cplx> k2;
            std::vector<double> xs;
            for (std::size_t k = 0; k < l.n.size(); ++k) {
                k2.push_back(k0 * k0 * l.n[k] * l.n[k]);
                xs.push_back(l.xs[k] * s.perd);
            }
            lamellar_layer_step(st, static_cast<int>(k2.size()), k2.data(), xs.data(), s.perd, l.d, l.slant, quiet);
            continue;
        }
        const cplx k2 = k0 * k0 * l.n[0] * l.n[0];
        order_kz(n, true, k2, st.order_index.data(), st.kt2.data(), st.kz_layer.data());
        field_mat_homog(n, k2, st.ky, st.kx.data(), st.kz_layer.data(), b.w_plus.ref(), b.w_minus.ref(),
                        b.v_plus.ref(), b.v_minus.ref());
        link(false);
        layer_phase(l.d, st.kz_layer.data(), st.kz_layer.data(), st.bnd_matrix.ref(), st.trans_matrix.ref(), n);
        link(true);
    }
    rotation();
    link(false);
    field_mat_halfspace(st.kz_sup.data(), r.k2_sup, b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(),
                        b.v_minus.ref(), n);
    adm_to_refl_sym(b.w_plus.ref(), b.v_plus.ref(), st.bnd_matrix.ref(), st.trans_matrix.ref(), nf, st.work,
                    BlockShape::full);
    layer_phase(s.d_sup, st.kz_sup.data(), st.kz_sup.data(), st.bnd_matrix.ref(), st.trans_matrix.ref(), n);
    return r;
}

TEST(BlockShape, StacksAgreeWithTheDenseRecursion) {
    using harness::Stack;
    const Stack stacks[] = {
        {"films only, conical", 0.55, 0.7, 40.0, 35.0, -4, 4, {1.0, 0.0}, {1.5, 0.0}, 0.1, 0.2,
         {{{{2.0, 0.3}}, {}, 0.15}, {{{1.38, 0.0}}, {}, 0.1}}},
        {"film under a grating under a film, conical", 0.6328, 0.8, 30.0, 40.0, -6, 6, {1.0, 0.0}, {1.5, 0.0}, 0.05,
         0.1,
         {{{{2.0, 0.0}}, {}, 0.1},
          {{{3.88, 0.019}, {1.0, 0.0}}, {0.5, 1.0}, 0.25},
          {{{1.46, 0.0}}, {}, 0.07}}},
        {"grating at normal incidence on an absorbing film", 0.5, 1.1, 0.0, 25.0, -5, 5, {1.0, 0.0}, {1.7, 0.0},
         0.0, 0.0, {{{{0.18, 5.1}}, {}, 0.03}, {{{1.7, 0.0}, {1.0, 0.0}}, {0.5, 1.0}, 0.2}}},
        {"slanted grating on a film, lengths in nanometres", 632.8, 800.0, 30.0, 40.0, -4, 4, {1.0, 0.0},
         {1.5, 0.0}, 0.0, 100.0, {{{{2.0, 0.1}}, {}, 100.0}, {{{1.6, 0.0}, {1.0, 0.0}}, {0.5, 1.0}, 400.0, 30.0}}},
        {"bare substrate, azimuth 0", 0.6, 0.9, 20.0, 0.0, -3, 3, {1.0, 0.0}, {1.5, 0.0}, 0.0, 0.0, {}},
    };
    for (const Stack& s : stacks) {
        const harness::StackRun fast = harness::run_stack(s), dense = run_dense(s);
        const double scale_r = max_abs(dense.st.bnd_matrix), scale_t = max_abs(dense.st.trans_matrix);
        EXPECT_LT(max_abs_diff(fast.st.bnd_matrix, dense.st.bnd_matrix), 1e-12 * scale_r) << s.what;
        EXPECT_LT(max_abs_diff(fast.st.trans_matrix, dense.st.trans_matrix), 1e-12 * scale_t) << s.what;
        for (int i = 0; i < fast.st.n_orders; ++i) {
            const harness::Efficiencies a = harness::efficiencies(fast, i), e = harness::efficiencies(dense, i);
            for (auto [x, y] : {std::pair{a.ree, e.ree}, {a.rem, e.rem}, {a.rme, e.rme}, {a.rmm, e.rmm},
                                {a.tee, e.tee}, {a.tem, e.tem}, {a.tme, e.tme}, {a.tmm, e.tmm}})
                EXPECT_LE(std::abs(x - y), std::max(1e-10 * std::abs(y), 1e-13)) << s.what << " order " << i;
        }
    }
}

}  // namespace
}  // namespace vexint
