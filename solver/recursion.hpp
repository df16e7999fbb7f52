// Stack recursion steps: the start at the substrate, the link steps that turn the boundary
// matrix (g = X f) into a layer's mode-reflection matrix (c- = X c+) and back, and the
// propagation through a layer's thickness. X is bnd_matrix, T is trans_matrix; every step
// overwrites both in place and right-multiplies T.
//
// Link steps take n x n views (n = n_fields); n <= 0 does nothing. The mode blocks map amplitudes
// (c+; c-) to field groups (f; g) as [[w_plus, w_minus], [v_plus, v_minus]]; the symmetric steps
// take (w, v) and stand for w_plus = w_minus = w, v_plus = v, v_minus = -v. `shape` tells what
// the blocks' zeros allow: per-order blocks are multiplied in O(n^2), with the same result to
// rounding as the dense product.
#pragma once

#include <vector>

#include "solver/matrix.hpp"
#include "solver/mode_blocks.hpp"
#include "solver/wave_scale.hpp"

namespace vexint {

// Work storage of the link steps: the n x n matrix F, G of n x 2n (two right-hand sides side by
// side), the pivots of the solve and the gathered blocks of a per-order factor.
// Allocated once per run and handed to every step; contents between steps are meaningless.
struct RecursionWork {
    CMatrix f;
    CMatrix g;
    std::vector<int> ipiv;
    std::vector<cplx> block;  // the 2 x 2 blocks of a per-order factor, gathered

    RecursionWork() = default;
    explicit RecursionWork(int n) { fit(n); }
    // Sizes the storage for n x n steps; reallocates only when n changes.
    void fit(int n);
};

// What a run carries from the substrate to the superstrate: the order vectors, the two
// recursion matrices, the mode blocks of the current layer and the steps' work storage.
struct StackState {
    int n_orders = 0;
    std::vector<double> kx;
    std::vector<int> order_index;
    std::vector<double> kt2;
    double ky = 0.0;  // cross component, common to all orders
    double k0 = unit_k0;  // vacuum wave number 2 pi / lambda, to which the solver's tolerances scale
    std::vector<cplx> kz_sup;
    std::vector<cplx> kz_sub;
    int n_prop_sup = 0;
    int first_prop_sup = 0;
    int n_prop_sub = 0;
    int first_prop_sub = 0;
    std::vector<cplx> kz_layer;  // normal components in the current homogeneous layer
    std::vector<cplx> gamma1;    // propagation constants of the current layer's two mode sets
    std::vector<cplx> gamma2;
    CMatrix bnd_matrix;
    CMatrix trans_matrix;
    ModeBlocks blocks;
    RecursionWork work;
    CMatrix work1;  // N x N scratch of the grating-layer steps
    CMatrix work2;

    explicit StackState(int n_orders);
    int n_fields() const { return 2 * n_orders; }
};

// Start at the substrate: q_mat := diag(gamma, -gamma/k2), the boundary matrix of a half-space in
// the TE/TM basis; x_mat := diag(exp(i d gamma), exp(i d gamma)), its phase over the thickness d.
// Both are 2N x 2N and written whole. Nothing is done for n_orders <= 0.
void homog_layer_mats(int n_orders, MatRef q_mat, MatRef x_mat, const cplx* gamma, cplx k2, double d);

// Top step: X := (v_plus + v_minus X) F^-1, T := T F^-1 with F = w_plus + w_minus X.
void refl_to_adm(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, MatRef bnd_matrix,
                 MatRef trans_matrix, int n, RecursionWork& work, BlockShape shape = BlockShape::full);

// Symmetric top step: X := v (I - X) [w (I + X)]^-1, T := T [w (I + X)]^-1.
void refl_to_adm_sym(MatRef w, MatRef v, MatRef bnd_matrix, MatRef trans_matrix, int n, RecursionWork& work,
                     BlockShape shape = BlockShape::full);

// Bottom step: X := (v_minus - X w_minus)^-1 (X w_plus - v_plus), then T := T (w_plus + w_minus X).
void adm_to_refl(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, MatRef bnd_matrix,
                 MatRef trans_matrix, int n, RecursionWork& work, BlockShape shape = BlockShape::full);

// Symmetric bottom step: X := (X w + v)^-1 (v - X w), then T := T w (I + X).
void adm_to_refl_sym(MatRef w, MatRef v, MatRef bnd_matrix, MatRef trans_matrix, int n, RecursionWork& work,
                     BlockShape shape = BlockShape::full);

// Propagation through an upright layer: X := P X P, T := T P with
// P = diag(exp(i d gamma1(1..N)), exp(i d gamma2(1..N))). The views are 2N x 2N at their own
// leading dimensions; rows beyond 2N are not touched. Nothing is done for n_orders <= 0.
void layer_phase(double d, const cplx* gamma1, const cplx* gamma2, MatRef bnd_matrix, MatRef trans_matrix,
                 int n_orders);

// Propagation through a slanted layer: X := diag(r) X diag(c), T := T diag(c) with
// r = exp(i d gamma_row), c = exp(-i d gamma_col). Nothing is done for n <= 0.
void phase_shift(double d, const cplx* gamma_row, const cplx* gamma_col, MatRef bnd_matrix,
                 MatRef trans_matrix, int n);

// Symmetric steps for w = I and a diagonal V: V = diag(u) when `v_is_u`, else diag(-u/c).
// The _diag forms read and write only the diagonals of X and T; the _homog forms take full X
// and T, return V's diagonal (refl_to_adm_homog) or that of 0.5 V^-1 (adm_to_refl_homog) in s,
// and use the caller's n x n work matrices w1, w2 (their products are plain loops, no BLAS).
void refl_to_adm_diag(bool v_is_u, const cplx* u, cplx c, MatRef x, MatRef t, int n);
void refl_to_adm_homog(bool v_is_u, const cplx* u, cplx c, cplx* s, MatRef x, MatRef t, MatRef w1, MatRef w2,
                       int n);
void adm_to_refl_diag(bool v_is_u, const cplx* u, cplx c, MatRef x, MatRef t, int n);
void adm_to_refl_homog(bool v_is_u, const cplx* u, cplx c, cplx* s, MatRef x, MatRef t, MatRef w1, MatRef w2,
                       int n);

}  // namespace vexint
