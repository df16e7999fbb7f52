// Stack recursion steps: the start at the substrate, the link steps that turn the boundary
// matrix (g = X f) into a layer's mode-reflection matrix (c- = X c+) and back, and the
// propagation through a layer's thickness. X is bnd_matrix, T is trans_matrix; every step
// overwrites both in place and right-multiplies T.
//
// Link steps take n x n views (n = n_fields); n <= 0 does nothing. Given a chain, a step puts
// its factor of T there instead of multiplying trans_matrix (then T_acc) by it, unless the
// chain is empty and the product is O(n^2) anyway; a chain that carries rows of T has them
// multiplied instead. The mode blocks map amplitudes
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

// trans_matrix when only its incident columns will be read: T = T_acc F_1 ... F_k, with T_acc
// the trans_matrix held whole and the right factors F_i of the later steps kept apart. Each full
// product T F_i costs O(n^3); the incident columns T_acc (F_1 (... (F_k E))) cost O(n^2) per
// factor once the last step is known. A factor is dense, the LU factors of a top step's F^T
// (standing for F^-1), or diagonal (a propagation).
struct TransChain {
    enum class Kind { dense, inverse, diagonal };
    struct Factor {
        Kind kind = Kind::diagonal;
        CMatrix m;              // dense: the factor; inverse: F^T's LU factors
        std::vector<int> ipiv;  // inverse: the pivots of F^T's LU
        // inverse: the factors are those of R F^T C, R and C diagonal powers of 2 (the scaling
        // that keeps the pivots independent of the length unit)
        std::vector<double> row, col;
        std::vector<cplx> d;    // diagonal: its elements
    };
    // Dense and inverse factors held at most; one more folds the oldest into T_acc. Each is an
    // n x n matrix (four N x N). An upright grating layer's step keeps its eigen-solutions in
    // the link steps' work storage; with eight factors its peak resident set is about 76 N x N
    // (measured at 321 orders, program and libraries included), below the run's memory bound
    // of 80 (run_memory_bytes), which the relief interface's step reaches. Steps that need more
    // memory fold the chain first.
    static constexpr int max_held = 8;

    std::vector<Factor> factors;  // F_1 first
    std::vector<CMatrix> spare;   // storage of folded factors, taken again by the next ones

    // When only a few rows of T are read (the orders that carry power away in the substrate, and
    // those whose amplitudes are written), those rows are carried instead: `part` holds rows
    // `rows` of T, and each step's factor multiplies them as it comes (K n^2 for K rows, beyond
    // forming the factor where the step forms one for the whole T too). Nothing waits then:
    // no storage per layer and no folds.
    std::vector<int> rows;
    CMatrix part;  // K x n

    bool empty() const { return factors.empty(); }
    bool by_rows() const { return !rows.empty(); }
    int held() const;
};

// From now on only rows `rows` (ascending, within 0..n-1) of the n x n trans_matrix T are carried
// (TransChain::part); the chain must be empty.
void carry_rows(TransChain& chain, MatRef trans_matrix, int n, std::vector<int> rows);

// T := T F_1 ... F_k for the n x n trans_matrix T (T_acc), as the steps would have applied them;
// the chain is emptied and its storage freed.
void fold_chain(TransChain& chain, MatRef trans_matrix, int n, RecursionWork& work);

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
    // Whether R and T are formed whole. When not, only their incident columns (i0 and N + i0)
    // are formed at the superstrate: T's factors wait in `chain` (or its rows that are read are
    // carried there), and everything else in bnd_matrix and trans_matrix is left unspecified.
    // A range without order 0 forms them whole.
    bool full_matrices = true;
    // Order indices (0-based) whose amplitudes are written whatever they carry; with incident
    // columns only, their rows of T are formed with those of the orders that carry power into the
    // substrate, and T's other rows are left zero.
    int read_first = 0;
    int read_last = -1;
    // Those rows are carried through the recursion (TransChain::rows) when they are at most this
    // share of T's rows; beyond it the factors wait as columns.
    double max_row_share = 0.0625;
    int i0 = 0;  // index of order 0, set with the order wave vectors
    TransChain chain;

    explicit StackState(int n_orders);
    int n_fields() const { return 2 * n_orders; }
};

// Start at the substrate: q_mat := diag(gamma, -gamma/k2), the boundary matrix of a half-space in
// the TE/TM basis; x_mat := diag(exp(i d gamma), exp(i d gamma)), its phase over the thickness d.
// Both are 2N x 2N and written whole. Nothing is done for n_orders <= 0.
void homog_layer_mats(int n_orders, MatRef q_mat, MatRef x_mat, const cplx* gamma, cplx k2, double d);

// Top step: X := (v_plus + v_minus X) F^-1, T := T F^-1 with F = w_plus + w_minus X.
void refl_to_adm(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, MatRef bnd_matrix,
                 MatRef trans_matrix, int n, RecursionWork& work, BlockShape shape = BlockShape::full,
                 TransChain* chain = nullptr);

// Bottom step: X := (v_minus - X w_minus)^-1 (X w_plus - v_plus), then T := T (w_plus + w_minus X).
void adm_to_refl(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, MatRef bnd_matrix,
                 MatRef trans_matrix, int n, RecursionWork& work, BlockShape shape = BlockShape::full,
                 TransChain* chain = nullptr);

// The general steps for an upright grating layer's blocks as field_mat_grating forms them:
// w_plus is w_minus with its diagonal blocks negated, v_plus = v_minus = v = [[V1, 0], [0, V2]].
// Once X couples orders the products use that structure (half-size products instead of whole
// ones); the results agree with refl_to_adm / adm_to_refl to rounding.
void refl_to_adm_upright(MatRef w_plus, MatRef w_minus, MatRef v, MatRef bnd_matrix, MatRef trans_matrix, int n,
                         RecursionWork& work, TransChain* chain = nullptr);
void adm_to_refl_upright(MatRef w_plus, MatRef w_minus, MatRef v, MatRef bnd_matrix, MatRef trans_matrix, int n,
                         RecursionWork& work, TransChain* chain = nullptr);

// Propagation through an upright layer: X := P X P, T := T P with
// P = diag(exp(i d gamma1(1..N)), exp(i d gamma2(1..N))). The views are 2N x 2N at their own
// leading dimensions; rows beyond 2N are not touched. Nothing is done for n_orders <= 0.
void layer_phase(double d, const cplx* gamma1, const cplx* gamma2, MatRef bnd_matrix, MatRef trans_matrix,
                 int n_orders, TransChain* chain = nullptr);

// Propagation through a slanted layer: X := diag(r) X diag(c), T := T diag(c) with
// r = exp(i d gamma_row), c = exp(-i d gamma_col). Nothing is done for n <= 0.
void phase_shift(double d, const cplx* gamma_row, const cplx* gamma_col, MatRef bnd_matrix,
                 MatRef trans_matrix, int n, TransChain* chain = nullptr);

// The last bottom step and the propagation through the superstrate (thickness d, normal
// components kz) for the incident columns alone: with E the columns i0 and N + i0 of the
// identity, R E := P R_step E p and T E := T_acc F_1 ... F_k F E p, where R_step and F are the
// general bottom step's R and w_plus + w_minus R, P = diag(exp(i d kz), exp(i d kz)) and p its
// two incident elements. One LU of v_minus - X w_minus with two right-hand sides. Writes those
// two columns of bnd_matrix and trans_matrix; the chain is emptied. When the chain carries rows,
// T E is formed in those rows and the other rows of the two columns are zero.
void adm_to_refl_incident(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, MatRef bnd_matrix,
                          MatRef trans_matrix, TransChain& chain, int n_orders, int i0, double d, const cplx* kz,
                          RecursionWork& work, BlockShape shape);

}  // namespace vexint
