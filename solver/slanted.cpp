#include "solver/slanted.hpp"

#include <algorithm>
#include <cmath>

#include "solver/eigen_order.hpp"
#include "solver/lapack.hpp"
#include "solver/matrix_kit.hpp"

namespace vexint {

namespace {

MatRef block(MatRef m, int n, int r, int c) { return MatRef{&m(r * n, c * n), n, n, m.ld}; }

// Writes the 16 blocks of the slanted system from
//   t1 = (c^2 E + s^2 P)^-1, t2 = t1 P, t3 = P t1, t4 = P t1 E.
// At slant 0 (c = 1, s = 0) t1 = E^-1 and t4 = P, and the system is the upright layer's
// conical one.
void fill_slanted_system(int n, double s, double c, double ky, const double* kx, MatRef eps, MatRef t1, MatRef t2,
                         MatRef t3, MatRef t4, MatRef sys) {
    for (int j = 0; j < 4 * n; ++j) std::fill(sys.col(j), sys.col(j) + 4 * n, cplx(0.0, 0.0));
    const MatRef b11 = block(sys, n, 0, 0), b12 = block(sys, n, 0, 1), b13 = block(sys, n, 0, 2),
                 b14 = block(sys, n, 0, 3);
    const MatRef b21 = block(sys, n, 1, 0), b22 = block(sys, n, 1, 1), b23 = block(sys, n, 1, 2),
                 b24 = block(sys, n, 1, 3);
    const MatRef b31 = block(sys, n, 2, 0), b33 = block(sys, n, 2, 2), b34 = block(sys, n, 2, 3);
    const MatRef b42 = block(sys, n, 3, 1), b43 = block(sys, n, 3, 2), b44 = block(sys, n, 3, 3);
    const double ky2 = ky * ky;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const double id = (i == j) ? 1.0 : 0.0;
            b12(i, j) = -c * ky * t1(i, j) * kx[j];
            b13(i, j) = c * (ky2 * t1(i, j) - id);
            b14(i, j) = s * ky * (t2(i, j) - id);
            b22(i, j) = s * t3(i, j) * kx[j];
            b23(i, j) = -s * ky * (t3(i, j) - id);
            b24(i, j) = c * (t4(i, j) - ky2 * id);
            b31(i, j) = c * (kx[i] * kx[i] * id - eps(i, j));
            b42(i, j) = c * (id - kx[i] * t1(i, j) * kx[j]);
            b43(i, j) = c * ky * kx[i] * t1(i, j);
            b44(i, j) = s * kx[i] * t2(i, j);
        }
        b11(j, j) = s * kx[j];
        b21(j, j) = c * ky * kx[j];
        b33(j, j) = s * kx[j];
        b34(j, j) = -c * ky * kx[j];
    }
}

}  // namespace

void mat_slanted(int n_orders, MatRef eps_toeplitz, MatRef recip_toeplitz_inv, double slant_angle, double ky,
                 const double* kx, MatRef sys_mat) {
    const int n = n_orders;
    if (n < 1) return;
    const double s = std::sin(slant_angle);
    const double c = std::cos(slant_angle);
    CMatrix t1(n, n), t2(n, n), t3(n, n), t4(n, n);
    weighted_sum_inverse(n, c, s, eps_toeplitz, recip_toeplitz_inv, t1.ref());
    const cplx one(1.0, 0.0), zero(0.0, 0.0);
    zgemm('N', 'N', n, n, n, one, t1.ref(), recip_toeplitz_inv, zero, t2.ref());
    zgemm('N', 'N', n, n, n, one, recip_toeplitz_inv, t1.ref(), zero, t3.ref());
    zgemm('N', 'N', n, n, n, one, t3.ref(), eps_toeplitz, zero, t4.ref());
    fill_slanted_system(n, s, c, ky, kx, eps_toeplitz, t1.ref(), t2.ref(), t3.ref(), t4.ref(), sys_mat);
}

void mat_slanted_old(int n_orders, MatRef eps_toeplitz, MatRef eps_toeplitz_inv, MatRef recip_toeplitz_inv,
                     double slant_angle, double ky, const double* kx, MatRef sys_mat) {
    const int n = n_orders;
    if (n < 1) return;
    const double s = std::sin(slant_angle);
    const double c = std::cos(slant_angle);
    CMatrix identity(n, n);
    cmat_set_diag(n, identity.ref(), cplx(1.0, 0.0));
    fill_slanted_system(n, s, c, ky, kx, eps_toeplitz, eps_toeplitz_inv, identity.ref(), identity.ref(),
                        recip_toeplitz_inv, sys_mat);
}

void eigen_slanted(int m, MatRef sys_mat, cplx* eigval, MatRef eigvec) {
    if (m < 1) return;
    // Only the right eigenpairs are wanted: no balancing, no condition numbers, no left vectors,
    // since this solve is the layer's dominant cost. The status is left unexamined: the caller
    // goes on with what the solver returned.
    zgeevx_right('N', m, sys_mat, eigval, eigvec, 3 * m);
    sort_eigen(m, eigval, eigvec);
}

void eigen_residual(int n, MatRef a, MatRef v, const cplx* w, MatRef r) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) r(i, j) = -w[j] * v(i, j);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            const cplx vkj = v(k, j);
            for (int i = 0; i < n; ++i) r(i, j) += a(i, k) * vkj;
        }
}

}  // namespace vexint
