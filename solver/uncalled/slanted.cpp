// Slanted-layer forms without a caller in a run (see the header).
#include "solver/uncalled/slanted.hpp"

#include <cmath>

#include "solver/matrix_kit.hpp"
#include "solver/slanted.hpp"

namespace vexint {

void mat_slanted_old(int n_orders, MatRef eps_toeplitz, MatRef eps_toeplitz_inv, MatRef recip_toeplitz_inv,
                     double slant_angle, double ky, const double* kx, MatRef sys_mat) {
    const int n = n_orders;
    // With no orders, sys_mat is left untouched.
    if (n < 1) return;
    const double s = std::sin(slant_angle);
    const double c = std::cos(slant_angle);
    // One identity matrix stands in for both the T P and P T arguments of fill_slanted_system.
    CMatrix identity(n, n);
    cmat_set_diag(n, identity.ref(), cplx(1.0, 0.0));
    fill_slanted_system(n, s, c, ky, kx, eps_toeplitz, eps_toeplitz_inv, identity.ref(), identity.ref(),
                        recip_toeplitz_inv, sys_mat);
}

void eigen_residual(int n, MatRef a, MatRef v, const cplx* w, MatRef r) {
    // The first pass sets R to -V diag(w): column j of V is scaled by w[j]. The second pass adds A
    // V column by column. R is written before V and A are read, so r must be a matrix separate
    // from a and v.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) r(i, j) = -w[j] * v(i, j);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            const cplx vkj = v(k, j);
            for (int i = 0; i < n; ++i) r(i, j) += a(i, k) * vkj;
        }
}

}  // namespace vexint
