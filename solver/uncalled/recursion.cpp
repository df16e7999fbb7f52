// Link-step forms without a caller in a run (see the header). The symmetric steps are defined in
// solver/recursion.cpp beside the general steps whose internals they share.
#include "solver/uncalled/recursion.hpp"

#include <vector>

#include "solver/lapack.hpp"
#include "solver/matrix_kit.hpp"
#include "solver/uncalled/matrix_kit.hpp"

namespace vexint {

namespace {

// Diagonal of the homogeneous-layer v block: u itself, or -u/c (TM, c = k2).
cplx homog_v(bool v_is_u, cplx u, cplx c) { return v_is_u ? u : -u / c; }

}  // namespace

void refl_to_adm_diag(bool v_is_u, const cplx* u, cplx c, MatRef x, MatRef t, int n) {
    for (int i = 0; i < n; ++i) {
        const cplx xi = x(i, i);
        const cplx r = 1.0 / (1.0 + xi);
        x(i, i) = homog_v(v_is_u, u[i], c) * (1.0 - xi) * r;
        t(i, i) = t(i, i) * r;
    }
}

void refl_to_adm_homog(bool v_is_u, const cplx* u, cplx c, cplx* s, MatRef x, MatRef t, MatRef w1, MatRef w2,
                       int n) {
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) s[i] = homog_v(v_is_u, u[i], c);
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    cmat_shift(false, n, 1.0, x, w1);
    cmat_inv_into(n, w1, w2, ipiv.data());
    cmat_shift(true, n, -1.0, x, x);  // -(X - I) = I - X
    cmat_mul(n, x, w2, w1);
    diag_mul_cmat(n, s, w1, x);
    cmat_copy(n, w1, t);
    cmat_mul(n, w1, w2, t);
}

void adm_to_refl_diag(bool v_is_u, const cplx* u, cplx c, MatRef x, MatRef t, int n) {
    for (int j = 0; j < n; ++j) {
        const cplx xj = x(j, j);
        const cplx v = homog_v(v_is_u, u[j], c);
        x(j, j) = (xj - v) * -(1.0 / (v + xj));
        t(j, j) = t(j, j) * (1.0 + x(j, j));
    }
}

void adm_to_refl_homog(bool v_is_u, const cplx* u, cplx c, cplx* s, MatRef x, MatRef t, MatRef w1, MatRef w2,
                       int n) {
    if (n <= 0) return;
    // Halving V^-1 makes the inverse below 2 (I + V^-1 X)^-1, so T W2 is T (I + R) without
    // forming I + R.
    for (int j = 0; j < n; ++j) s[j] = v_is_u ? 0.5 / u[j] : -0.5 * c / u[j];
    diag_mul_cmat(n, s, x, x);
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    cmat_shift(false, n, 0.5, x, w1);
    cmat_inv_into(n, w1, w2, ipiv.data());
    cmat_shift(true, n, -0.5, x, w1);  // -(X - 0.5 I) = 0.5 I - X
    cmat_mul(n, w1, w2, x);
    for (int j = 0; j < n; ++j) zcopy(n, t.col(j), w1.col(j));
    cmat_mul(n, w1, w2, t);
}

}  // namespace vexint
