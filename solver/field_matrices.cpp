#include "solver/field_matrices.hpp"

#include <cmath>

#include "solver/matrix_kit.hpp"

namespace vexint {

void clear_blocks(int n_fields, MatRef a, MatRef b, MatRef c, MatRef d) {
    for (MatRef m : {a, b, c, d}) cmat_set_diag(n_fields, m, cplx(0.0, 0.0));
}

void block_diagonal(int n, MatRef a, MatRef b, MatRef m) {
    cmat_set_diag(2 * n, m, cplx(0.0, 0.0));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            m(i, j) = a(i, j);
            m(n + i, n + j) = b(i, j);
        }
}

void rot_mat(int sign, double phi, const double* kx, double ky, MatRef w_plus, MatRef w_minus,
             MatRef v_plus, MatRef v_minus, int n_orders) {
    const int n = n_orders;
    if (n < 1) return;
    const double sin_phi = std::sin(phi);
    const double cos_phi = std::cos(phi);
    clear_blocks(2 * n, w_plus, w_minus, v_plus, v_minus);
    for (int m = 0; m < n; ++m) {
        double c, s;
        if (kx[m] == 0.0 && ky == 0.0) {
            c = cos_phi;
            s = sin_phi;
        } else {
            // hypot rather than sqrt(kx^2 + ky^2): the squares of tiny but non-zero components
            // underflow, and the direction of the order's plane would be lost. So rho vanishes only
            // at exact normal incidence, above, and every order gets a unit (c, s): no order is left
            // to a fallback direction.
            const double rho = std::hypot(kx[m], ky);
            c = kx[m] / rho;
            s = sign * ky / rho;
        }
        w_plus(m, m) = c;
        w_plus(n + m, n + m) = c;
        v_minus(m, m) = c;
        v_minus(n + m, n + m) = c;
        w_minus(m, n + m) = s;
        w_minus(n + m, m) = s;
        v_plus(m, n + m) = -s;
        v_plus(n + m, m) = -s;
    }
}

void field_mat_homog(int n_orders, cplx k2, double ky, const double* kx, const cplx* kz, MatRef w_plus,
                     MatRef w_minus, MatRef v_plus, MatRef v_minus) {
    const int n = n_orders;
    if (n < 1) return;
    clear_blocks(2 * n, w_plus, w_minus, v_plus, v_minus);
    for (int j = 0; j < n; ++j) {
        const double a = kx[j] * ky;
        // From kz and ky rather than k2 - kx^2: kz carries the grazing guard of the medium.
        const cplx q = -(kz[j] * kz[j] + ky * ky);
        const cplx k2kz = k2 * kz[j];
        w_plus(j, j) = -kz[j];
        w_plus(j, n + j) = a;
        w_plus(n + j, j) = a;
        w_plus(n + j, n + j) = k2kz;
        w_minus(j, j) = kz[j];
        w_minus(j, n + j) = a;
        w_minus(n + j, j) = a;
        w_minus(n + j, n + j) = -k2kz;
        v_plus(j, j) = q;
        v_plus(n + j, n + j) = q;
        v_minus(j, j) = q;
        v_minus(n + j, n + j) = q;
    }
}

void field_mat_grating(int n_orders, MatRef eigvec1, MatRef eigvec2, const cplx* eigval1,
                       const cplx* eigval2, MatRef eps_toeplitz_inv, MatRef recip_toeplitz_inv, double ky,
                       const double* kx, MatRef work1, MatRef work2, const cplx* gamma1, const cplx* gamma2,
                       MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus) {
    const int n = n_orders;
    if (n < 1) return;
    for (MatRef v : {v_plus, v_minus}) block_diagonal(n, eigvec1, eigvec2, v);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            eigvec1(i, j) /= eigval1[j];
            eigvec2(i, j) /= eigval2[j];
        }
    // work1 = Pinv U2 serves the second mode set's block and is left to the caller; work2 takes
    // Kx Pinv U2, and Einv times it goes into w_plus's coupling block, whose place is free until
    // the last loop. So Pinv U2 is formed only once and no third scratch matrix is needed.
    cmat_gemm(n, 1.0, recip_toeplitz_inv, eigvec2, work1);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const cplx e = work1(i, j) * gamma2[j];
            w_plus(n + i, n + j) = e;
            w_minus(n + i, n + j) = -e;
            work2(i, j) = kx[i] * work1(i, j);
        }
    const MatRef coupling_block{&w_plus(0, n), n, n, w_plus.ld};
    cmat_gemm(n, 1.0, eps_toeplitz_inv, work2, coupling_block);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            work2(i, j) = coupling_block(i, j);  // Einv Kx Pinv U2
            const cplx u_g = eigvec1(i, j) * gamma1[j];
            const cplx coupling = ky * work2(i, j);
            const cplx kx_u = ky * (kx[i] * eigvec1(i, j));
            w_plus(i, j) = -u_g;
            w_minus(i, j) = u_g;
            w_plus(i, n + j) = coupling;
            w_minus(i, n + j) = coupling;
            w_plus(n + i, j) = kx_u;
            w_minus(n + i, j) = kx_u;
        }
}

}  // namespace vexint
