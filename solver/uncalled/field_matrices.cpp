// Mode-block forms without a caller in a run (see the header).
#include "solver/uncalled/field_matrices.hpp"

#include "solver/field_matrices.hpp"
#include "solver/matrix_kit.hpp"

namespace vexint {

namespace {

// w_plus = w_minus = f I, v_plus = f diag(kz, -kz/k2), v_minus = -v_plus.
void halfspace_blocks(const cplx* kz, cplx k2, double f, MatRef w_plus, MatRef w_minus, MatRef v_plus,
                      MatRef v_minus, int n) {
    // With fewer than one order the blocks are returned untouched, without being cleared.
    if (n < 1) return;
    // Only diagonal elements are written below, so every off-diagonal zero of the 2n x 2n blocks
    // comes from this clearing.
    clear_blocks(2 * n, w_plus, w_minus, v_plus, v_minus);
    for (int m = 0; m < 2 * n; ++m) {
        w_plus(m, m) = f;
        w_minus(m, m) = f;
    }
    for (int m = 0; m < n; ++m) {
        // Worked example: kz = 2, k2 = 4 and f = 0.5 give te = 1 and tm = -0.25, so v_minus
        // receives -1 and 0.25 on its diagonal.
        const cplx te = kz[m] * f;
        const cplx tm = (-kz[m] / k2) * f;
        v_plus(m, m) = te;
        v_plus(n + m, n + m) = tm;
        v_minus(m, m) = -te;
        v_minus(n + m, n + m) = -tm;
    }
}

}  // namespace

void field_mat_halfspace(const cplx* kz, cplx k2, MatRef w_plus, MatRef w_minus, MatRef v_plus,
                         MatRef v_minus, int n_orders) {
    halfspace_blocks(kz, k2, 1.0, w_plus, w_minus, v_plus, v_minus, n_orders);
}

void half_mat_old(const cplx* kz, cplx k2, MatRef m1, MatRef m2, MatRef m3, MatRef m4, int n_orders) {
    // The blocks are passed in a different order: m2 and m4 take the w roles and m1 and m3 the v
    // roles, each scaled by one half.
    halfspace_blocks(kz, k2, 0.5, m2, m4, m1, m3, n_orders);
}

void field_mat_old(int n_orders, double h, MatRef a, MatRef b, const cplx* s_diag, const cplx* p_diag,
                   MatRef c, MatRef d, double ky, const double* kx, MatRef s1, MatRef s2, const cplx* q_diag,
                   const cplx* a_diag, MatRef m1, MatRef m2, MatRef m3, MatRef m4) {
    const int n = n_orders;
    if (n < 1) return;
    cmat_mul(n, c, d, s1);
    cmat_mul(n, d, b, s2);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) s2(i, j) = -(s2(i, j) * a_diag[j]);
    CMatrix t(n, n);
    // t = c d b. Its columns, scaled by a_diag, fill the lower-right block of m3 and m4.
    cmat_mul(n, s1, b, t.ref());
    for (MatRef m : {m1, m2}) block_diagonal(n, a, b, m);
    // f is the ky / h factor that the off-diagonal blocks share.
    const double f = ky / h;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const cplx e11 = a(i, j) * q_diag[j];
            const cplx e12 = f * kx[i] * b(i, j) / p_diag[j];
            const cplx e21 = f * kx[i] * a(i, j) / s_diag[j];
            const cplx e22 = t(i, j) * a_diag[j];
            m3(i, j) = e11;
            // m4 takes the diagonal blocks of m3 negated and the off-diagonal blocks e12 and e21
            // unchanged.
            m4(i, j) = -e11;
            m3(i, n + j) = e12;
            m4(i, n + j) = e12;
            m3(n + i, j) = e21;
            m4(n + i, j) = e21;
            m3(n + i, n + j) = e22;
            m4(n + i, n + j) = -e22;
        }
}

}  // namespace vexint
