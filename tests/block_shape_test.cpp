// Link steps told that their mode blocks hold one 2 x 2 block per order take O(N^2) products,
// and 2 x 2 steps while the recursion matrices couple no orders; both must give what the dense
// products and the dense inverse give, from single steps up to whole stacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "solver/conical_eigen.hpp"
#include "solver/constants.hpp"
#include "solver/field_matrices.hpp"
#include "solver/fourier.hpp"
#include "solver/kinematics.hpp"
#include "solver/matrix_kit.hpp"
#include "solver/recursion.hpp"
#include "solver/uncalled/recursion.hpp"
#include "solver/uncalled/field_matrices.hpp"
#include "solver/uncalled/matrix_kit.hpp"
#include "tests/stack_harness.hpp"
#include "tests/test_matrices.hpp"

namespace vexint {
namespace {

using testing::max_abs_diff;
using testing::test_matrix;

// a with everything outside the per-order blocks (order m at m and n/2 + m) set to zero.
CMatrix per_order_part(CMatrix a) {
    // h is the number of orders. Column j keeps only its diagonal element and the partner row j ±
    // h. For n = 10, column 2 keeps rows 2 and 7, and column 7 keeps rows 7 and 2. a is taken by
    // value, so the caller's matrix is not changed.
    const int h = a.rows / 2;
    for (int j = 0; j < a.cols; ++j)
        for (int i = 0; i < a.rows; ++i)
            if (i != j && i != (j < h ? j + h : j - h)) a(i, j) = 0.0;
    return a;
}

// Largest modulus of any element, or 0 for an empty matrix. It is the scale for the relative
// tolerances below.
double max_abs(const CMatrix& a) {
    double m = 0.0;
    for (const cplx& z : a.data) m = std::max(m, std::abs(z));
    return m;
}

// An exact comparison: true only when every element outside the per-order blocks is exactly zero.
bool off_blocks_zero(const CMatrix& a) { return max_abs_diff(a, per_order_part(a)) == 0.0; }

// The four blocks come from differently parameterised test matrices, so w_plus, w_minus, v_plus
// and v_minus all differ, each pruned to per-order form.
ModeBlocks per_order_blocks(int n) {
    ModeBlocks b(n);
    b.w_plus = per_order_part(test_matrix(n, 0.4, 2.5));
    b.w_minus = per_order_part(test_matrix(n, 1.1, 0.5));
    b.v_plus = per_order_part(test_matrix(n, 2.3, 3.0));
    b.v_minus = per_order_part(test_matrix(n, 0.8, -2.0));
    return b;
}

// The _sym steps take only w_plus and v_plus. The others take all four blocks.
enum class Step { top, top_sym, bottom, bottom_sym };

// Const is cast away so that const block matrices can be passed where a MatRef is expected. Here
// it wraps only the operands the steps read, never the X and T they write. The leading dimension
// is the row count.
MatRef view(const CMatrix& m) { return MatRef{const_cast<cplx*>(m.data.data()), m.rows, m.cols, m.rows}; }

// Square product of size a.rows; b must be the same size.
CMatrix product(const CMatrix& a, const CMatrix& b) {
    CMatrix c(a.rows, a.rows);
    cmat_mul(a.rows, view(a), view(b), c.ref());
    return c;
}

// With add false the result is a - b. dense_step uses this for v_minus - X w_minus and X w_plus -
// v_plus.
CMatrix sum(const CMatrix& a, const CMatrix& b, bool add = true) {
    CMatrix c(a.rows, a.rows);
    cmat_add_sub(add, a.rows, view(a), view(b), c.ref());
    return c;
}

CMatrix inverse(CMatrix a) {
    // info is ignored, so a singular input yields whatever cmat_inv leaves in a. The
    // singular-order test compares against exactly that result.
    int info = 0;
    cmat_inv(a.rows, a.ref(), info);
    return a;
}

// The steps' formulas with plain dense products and inverses, the symmetric ones through their
// general form (w_minus = w, v_minus = -v).
void dense_step(Step step, const ModeBlocks& b, CMatrix& x, CMatrix& t) {
    const bool sym = step == Step::top_sym || step == Step::bottom_sym;
    const CMatrix& wp = b.w_plus;
    // The symmetric forms reduce to the general one with w_minus = w_plus and v_minus = -v_plus.
    const CMatrix& wm = sym ? b.w_plus : b.w_minus;
    const CMatrix& vp = b.v_plus;
    // vm is a copy, not a reference like the others, because it is negated in place for the
    // symmetric steps.
    CMatrix vm = sym ? b.v_plus : b.v_minus;
    if (sym) cmat_neg(vm.rows, vm.ref());
    // Top step: F = w_plus + w_minus X, X := (v_plus + v_minus X) F^-1, T := T F^-1.
    if (step == Step::top || step == Step::top_sym) {
        const CMatrix f_inv = inverse(sum(wp, product(wm, x)));
        x = product(sum(vp, product(vm, x)), f_inv);
        t = product(t, f_inv);
    } else {
        // Bottom step: X := (v_minus - X w_minus)^-1 (X w_plus - v_plus). The next line must run
        // after this one, because T is multiplied by w_plus + w_minus X formed with the new X.
        x = product(inverse(sum(vm, product(x, wm), false)), sum(product(x, wp), vp, false));
        t = product(t, sum(wp, product(wm, x)));
    }
}

void apply(Step step, const ModeBlocks& b, CMatrix& x, CMatrix& t, RecursionWork& work, BlockShape shape) {
    // The size comes from X. Every step, symmetric ones included, is passed the same shape.
    const int n = x.rows;
    switch (step) {
        case Step::top:
            refl_to_adm(view(b.w_plus), view(b.w_minus), view(b.v_plus), view(b.v_minus), x.ref(), t.ref(), n, work,
                        shape);
            break;
        case Step::top_sym:
            refl_to_adm_sym(view(b.w_plus), view(b.v_plus), x.ref(), t.ref(), n, work, shape);
            break;
        case Step::bottom:
            adm_to_refl(view(b.w_plus), view(b.w_minus), view(b.v_plus), view(b.v_minus), x.ref(), t.ref(), n, work,
                        shape);
            break;
        case Step::bottom_sym:
            adm_to_refl_sym(view(b.w_plus), view(b.v_plus), x.ref(), t.ref(), n, work, shape);
            break;
    }
}

// Per-order blocks with coupled or per-order X and T, and dense blocks with per-order X and T.
TEST(BlockShape, StructuredStepsAgreeWithDenseFormulas) {
    // Ten rows give five orders, with the partner of order m at m + 5.
    const int n = 10;
    const ModeBlocks per_order = per_order_blocks(n);
    ModeBlocks dense(n);
    dense.w_plus = test_matrix(n, 0.4, 2.5);
    dense.w_minus = test_matrix(n, 1.1, 0.5);
    dense.v_plus = test_matrix(n, 2.3, 3.0);
    dense.v_minus = test_matrix(n, 0.8, -2.0);
    struct Case {
        const char* what;
        const ModeBlocks& blocks;
        BlockShape shape;
        bool coupled;
    };
    // Per-order shape is tried with X and T both coupled and per-order. Full shape is tried on
    // dense blocks with per-order X and T, so the dense path is exercised with structured inputs
    // as well.
    const Case cases[] = {
        {"per-order blocks, coupled X and T", per_order, BlockShape::per_order, true},
        {"per-order blocks, per-order X and T", per_order, BlockShape::per_order, false},
        {"dense blocks, per-order X and T", dense, BlockShape::full, false},
    };
    const Step steps[] = {Step::top, Step::top_sym, Step::bottom, Step::bottom_sym};
    const char* const names[] = {"top", "top sym", "bottom", "bottom sym"};
    for (const Case& c : cases)
        for (int s = 0; s < 4; ++s) {
            const std::string what = std::string(names[s]) + ", " + c.what;
            // X and T are rebuilt for every step and case, so each comparison starts from the same
            // matrices.
            CMatrix x = test_matrix(n, 3.7, 0.3), t = test_matrix(n, 5.1, 1.0);
            if (!c.coupled) {
                x = per_order_part(x);
                t = per_order_part(t);
            }
            CMatrix x_dense = x, t_dense = t;
            RecursionWork work;
            apply(steps[s], c.blocks, x, t, work, c.shape);
            dense_step(steps[s], c.blocks, x_dense, t_dense);
            // Errors are measured against the largest element of the dense result.
            EXPECT_LT(max_abs_diff(x, x_dense), 1e-12 * max_abs(x_dense)) << what;
            EXPECT_LT(max_abs_diff(t, t_dense), 1e-12 * max_abs(t_dense)) << what;
            // Only per-order blocks acting on per-order X and T must keep the block structure, and
            // that must hold exactly, not just to rounding.
            if (!c.coupled && c.shape == BlockShape::per_order) {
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
    // With h = 3, elements (0,0), (0,3), (3,0) and (3,3) form order 0's block. Zeroing them in
    // both w matrices makes that block of F = w_plus + w_minus X zero for any per-order X, so F is
    // singular.
    for (int i : {0, h})
        for (int j : {0, h}) {
            b.w_plus(i, j) = 0.0;
            b.w_minus(i, j) = 0.0;
        }
    CMatrix x = per_order_part(test_matrix(n, 3.7, 0.3)), t = per_order_part(test_matrix(n, 5.1, 1.0));
    CMatrix x_dense = x, t_dense = t;
    RecursionWork work;
    apply(Step::top, b, x, t, work, BlockShape::per_order);
    dense_step(Step::top, b, x_dense, t_dense);
    // Both routes multiply T by the same identity, so the results must match exactly.
    EXPECT_EQ(max_abs_diff(t, t_dense), 0.0);  // T times the identity
    EXPECT_LT(max_abs_diff(x, x_dense), 1e-13 * max_abs(x_dense));
}

// Blocks of the form field_mat_grating gives an upright grating layer: w_plus = [[-A, E], [K, B]],
// w_minus = [[A, E], [K, -B]], v_plus = v_minus = [[V1, 0], [0, V2]].
ModeBlocks upright_blocks(int n) {
    // The four blocks are laid out as h x h quadrants. The w blocks fill all four quadrants; the v
    // blocks fill only the two diagonal ones.
    const int h = n / 2;
    const CMatrix a = test_matrix(h, 0.4, 2.5), b = test_matrix(h, 1.1, 0.5), e = test_matrix(h, 2.9),
                  k = test_matrix(h, 4.2), v1 = test_matrix(h, 2.3, 3.0), v2 = test_matrix(h, 0.8, -2.0);
    ModeBlocks m(n);
    for (CMatrix* z : {&m.w_plus, &m.w_minus, &m.v_plus, &m.v_minus}) cmat_set_diag(n, z->ref(), 0.0);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < h; ++i) {
            m.w_plus(i, j) = -a(i, j);
            m.w_minus(i, j) = a(i, j);
            m.w_plus(h + i, h + j) = b(i, j);
            m.w_minus(h + i, h + j) = -b(i, j);
            m.w_plus(i, h + j) = m.w_minus(i, h + j) = e(i, j);
            m.w_plus(h + i, j) = m.w_minus(h + i, j) = k(i, j);
            m.v_plus(i, j) = m.v_minus(i, j) = v1(i, j);
            m.v_plus(h + i, h + j) = m.v_minus(h + i, h + j) = v2(i, j);
        }
    return m;
}

// The upright steps use the blocks' structure once X couples orders; with a per-order X they
// take the general step. Either way, with T formed or its factor waiting in a chain that
// already holds one, they give the dense formulas.
TEST(BlockShape, UprightStepsAgreeWithDenseFormulas) {
    // Six orders per half.
    const int n = 12;
    const ModeBlocks b = upright_blocks(n);
    // waiting plays a factor already held in a chain. Every case expects the step to act on T
    // times waiting.
    const CMatrix waiting = test_matrix(n, 6.3, 2.0);
    // All sixteen combinations of top or bottom, coupled X, coupled T, and chained or formed T are
    // tested.
    for (bool top : {true, false})
        for (bool coupled : {true, false})
            for (bool t_coupled : {true, false})
                for (bool chained : {false, true}) {
                    const std::string what = std::string(top ? "top" : "bottom") + (coupled ? ", coupled X" : ", per-order X") +
                                             (t_coupled ? ", coupled T" : ", per-order T") + (chained ? ", chain" : "");
                    CMatrix x = test_matrix(n, 3.7, 0.3), t = test_matrix(n, 5.1, 1.0);
                    if (!coupled) x = per_order_part(x);
                    if (!t_coupled) t = per_order_part(t);
                    CMatrix x_dense = x, t_dense = product(t, waiting);
                    RecursionWork work;
                    TransChain chain;
                    // In the chained case T stays as it is and the factor waits in the chain.
                    // Otherwise T is replaced by the product up front, so both routes start from
                    // the same effective T.
                    if (chained) {
                        TransChain::Factor f;
                        f.kind = TransChain::Kind::dense;
                        f.m = waiting;
                        chain.factors.push_back(f);
                    } else {
                        t = t_dense;
                    }
                    TransChain* c = chained ? &chain : nullptr;
                    if (top)
                        refl_to_adm_upright(view(b.w_plus), view(b.w_minus), view(b.v_plus), x.ref(), t.ref(), n, work, c);
                    else
                        adm_to_refl_upright(view(b.w_plus), view(b.w_minus), view(b.v_plus), x.ref(), t.ref(), n, work, c);
                    // The chain is folded only after the step, so the waiting factor is applied to
                    // the T the step produced.
                    if (chained) fold_chain(chain, t.ref(), n, work);
                    dense_step(top ? Step::top : Step::bottom, b, x_dense, t_dense);
                    // The top step's F is less well conditioned here than in the general test:
                    // the step's scaled solve and the dense inverse round apart by about 1e-12.
                    EXPECT_LT(max_abs_diff(x, x_dense), 1e-11 * max_abs(x_dense)) << what;
                    EXPECT_LT(max_abs_diff(t, t_dense), 1e-11 * max_abs(t_dense)) << what;
                }
}

// The stack driver's steps with every link step in its dense formula. Grating layers are
// upright.
harness::StackRun run_dense(const harness::Stack& s) {
    using namespace harness;
    // Orders run from iomin to iomax inclusive; -4 to 4, for example, gives 9.
    const int n = s.iomax - s.iomin + 1;
    const double k0 = (pi + pi) / s.lambda;
    const double th = radians(s.theta_deg), ph = radians(s.phi_deg);
    // Only the real part of the superstrate index enters the in-plane wave vector.
    const double k_sup = s.n_sup.real() * k0;
    StackRun r{k0 * k0 * s.n_sup * s.n_sup, k0 * k0 * s.n_sub * s.n_sub, -s.iomin, StackState(n), {}, {}};
    StackState& st = r.st;
    ModeBlocks& b = st.blocks;
    // Every link here uses the plain dense formula on the stack's running X (bnd_matrix) and T
    // (trans_matrix).
    const auto link = [&](Step step) { dense_step(step, b, st.bnd_matrix, st.trans_matrix); };
    const auto rotation = [&] {
        rot_mat(1, ph, st.kx.data(), st.ky, b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), n);
    };
    // The in-plane components are sin(theta) k_sup cos(phi) and sin(theta) k_sup sin(phi).
    stack_orders(st, s.iomin, (pi + pi) / s.perd, std::sin(th) * k_sup * std::cos(ph),
                 std::sin(th) * k_sup * std::sin(ph), r.k2_sup, k0);
    order_kz(n, true, r.k2_sub, st.order_index.data(), st.kt2.data(), st.kz_sub.data(), k0);
    // The recursion starts in the substrate. X and T come from the substrate's kz and d_sub, then
    // are rotated and carried through a top step.
    homog_layer_mats(n, st.bnd_matrix.ref(), st.trans_matrix.ref(), st.kz_sub.data(), r.k2_sub, s.d_sub);
    rotation();
    link(Step::top);
    for (const Layer& l : s.layers) {
        std::vector<cplx> k2;
        std::vector<double> xs;
        for (std::size_t k = 0; k < l.n.size(); ++k) {
            k2.push_back(k0 * k0 * l.n[k] * l.n[k]);
            // A layer with no xs entries gets the placeholder 1.0. Otherwise each fraction is
            // scaled by the period.
            xs.push_back(l.xs.empty() ? 1.0 : l.xs[k] * s.perd);
        }
        const cplx* g1 = st.kz_layer.data();
        const cplx* g2 = g1;
        // One index means a homogeneous film, whose kz serves as both propagation constants (g1 ==
        // g2). Otherwise the layer is lamellar, and its two eigenproblems give gamma1 and gamma2.
        if (l.n.size() == 1) {
            order_kz(n, true, k2[0], st.order_index.data(), st.kt2.data(), st.kz_layer.data(), k0);
            field_mat_homog(n, k2[0], st.ky, st.kx.data(), st.kz_layer.data(), b.w_plus.ref(), b.w_minus.ref(),
                            b.v_plus.ref(), b.v_minus.ref());
        } else {
            CMatrix eps(n, n), recip(n, n), mat(n, n), vec1(n, n), vec2(n, n);
            std::vector<cplx> val1(static_cast<std::size_t>(n)), val2(static_cast<std::size_t>(n));
            toeplitz_lamellar(static_cast<int>(k2.size()), k2.data(), xs.data(), n, eps.ref(), recip.ref(), s.perd);
            // The inverses go through the info-ignoring helper above.
            const CMatrix eps_inv = inverse(eps), recip_inv = inverse(recip);
            mat_a_conical(n, eps.ref(), st.kx.data(), mat.ref());
            eigen_gamma(n, mat.ref(), st.ky, st.gamma1.data(), val1.data(), vec1.ref(), k0);
            mat_b_conical(n, view(eps_inv), view(recip_inv), st.kx.data(), st.work1.ref(), mat.ref());
            eigen_gamma(n, mat.ref(), st.ky, st.gamma2.data(), val2.data(), vec2.ref(), k0);
            field_mat_grating(n, vec1.ref(), vec2.ref(), val1.data(), val2.data(), view(eps_inv), view(recip_inv),
                              st.ky, st.kx.data(), st.work1.ref(), st.work2.ref(), st.gamma1.data(),
                              st.gamma2.data(), b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref());
            g1 = st.gamma1.data();
            g2 = st.gamma2.data();
        }
        // Each layer is crossed as bottom step, propagation through thickness l.d, then top step.
        link(Step::bottom);
        layer_phase(l.d, g1, g2, st.bnd_matrix.ref(), st.trans_matrix.ref(), n);
        link(Step::top);
    }
    // After the last layer the blocks are rotated back, followed by a general bottom step. The
    // superstrate half-space then takes the symmetric bottom step and its own phase.
    rotation();
    link(Step::bottom);
    field_mat_halfspace(st.kz_sup.data(), r.k2_sup, b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(),
                        b.v_minus.ref(), n);
    link(Step::bottom_sym);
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
        {"grating on a film, lengths in nanometres", 632.8, 800.0, 30.0, 40.0, -4, 4, {1.0, 0.0}, {1.5, 0.0}, 0.0,
         100.0, {{{{2.0, 0.1}}, {}, 100.0}, {{{1.6, 0.0}, {1.0, 0.0}}, {0.5, 1.0}, 400.0}}},
        {"three gratings on one another over a film, conical", 0.6328, 0.8, 30.0, 40.0, -6, 6, {1.0, 0.0}, {1.5, 0.0},
         0.05, 0.1,
         {{{{2.0, 0.0}}, {}, 0.1},
          {{{3.88, 0.019}, {1.0, 0.0}}, {0.7, 1.0}, 0.05},
          {{{1.6, 0.0}, {1.0, 0.0}}, {0.4, 1.0}, 0.08},
          {{{3.88, 0.019}, {1.0, 0.0}}, {0.2, 1.0}, 0.05}}},
        {"bare substrate, azimuth 0", 0.6, 0.9, 20.0, 0.0, -3, 3, {1.0, 0.0}, {1.5, 0.0}, 0.0, 0.0, {}},
    };
    for (const Stack& s : stacks) {
        // run_stack takes the structured steps; run_dense repeats the same stack with dense
        // formulas only.
        const harness::StackRun fast = harness::run_stack(s), dense = run_dense(s);
        // Matrix errors are scaled by the largest element of the dense result.
        const double scale_r = max_abs(dense.st.bnd_matrix), scale_t = max_abs(dense.st.trans_matrix);
        EXPECT_LT(max_abs_diff(fast.st.bnd_matrix, dense.st.bnd_matrix), 1e-12 * scale_r) << s.what;
        EXPECT_LT(max_abs_diff(fast.st.trans_matrix, dense.st.trans_matrix), 1e-12 * scale_t) << s.what;
        for (int i = 0; i < fast.st.n_orders; ++i) {
            const harness::Efficiencies a = harness::efficiencies(fast, i), e = harness::efficiencies(dense, i);
            // An efficiency near zero is held to the absolute floor of 1e-13 instead of a
            // vanishing relative bound.
            for (auto [x, y] : {std::pair{a.ree, e.ree}, {a.rem, e.rem}, {a.rme, e.rme}, {a.rmm, e.rmm},
                                {a.tee, e.tee}, {a.tem, e.tem}, {a.tme, e.tme}, {a.tmm, e.tmm}})
                EXPECT_LE(std::abs(x - y), std::max(1e-10 * std::abs(y), 1e-13)) << s.what << " order " << i;
        }
    }
}

}  // namespace
}  // namespace vexint
