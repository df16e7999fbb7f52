#include "solver/conical_eigen.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "solver/matrix_kit.hpp"
#include "solver/wave_scale.hpp"

namespace vexint {

void mat_a_conical(int n_orders, MatRef eps_toeplitz, const double* kx, MatRef mat_a) {
    for (int i = 0; i < n_orders; ++i)
        for (int k = 0; k < n_orders; ++k) mat_a(k, i) = -eps_toeplitz(k, i);
    for (int i = 0; i < n_orders; ++i) mat_a(i, i) = kx[i] * kx[i] - eps_toeplitz(i, i);
}

void mat_b_conical(int n_orders, MatRef eps_toeplitz_inv, MatRef recip_toeplitz_inv, const double* kx,
                   MatRef work, MatRef mat_b) {
    for (int i = 0; i < n_orders; ++i) {
        for (int k = 0; k < n_orders; ++k) work(k, i) = kx[k] * kx[i] * eps_toeplitz_inv(k, i);
        work(i, i) -= 1.0;
    }
    cmat_gemm(n_orders, 1.0, work, recip_toeplitz_inv, mat_b);
}

bool eigen_gamma(int n, MatRef mat, double ky, cplx* gamma, cplx* eigval, MatRef eigvec, double k0) {
    if (n < 1) return true;
    // A segment with k2 = 0, say, makes the matrix non-finite; the failure shows as NaN.
    // LAPACK takes a 32-bit length; beyond that the matrices themselves could not be stored.
    const long long lwork = static_cast<long long>(n) * n + 4LL * n;
    const bool solved =
        eigen_or_nan('B', n, mat, eigval, eigvec, static_cast<int>(std::min<long long>(lwork, INT_MAX))) == 0;
    const double ky2 = ky * ky;
    // gamma is a wave number: its rounding noise, and so the band that counts as real, grows with k0.
    const double real_axis = wave_tolerance(1e-10, k0);
    for (int i = 0; i < n; ++i) {
        const cplx s = std::sqrt(cplx(eigval[i].real() + ky2, eigval[i].imag()));
        cplx g(-s.imag(), s.real());
        // exp(i gamma z): a mode with a clear imaginary part is taken decaying along +z
        // (Im gamma > 0), a propagating one, to within real_axis, travelling along +z (Re gamma >= 0).
        const double im_abs = std::abs(g.imag());
        if ((g.imag() < 0.0 && im_abs > real_axis) || (g.real() < 0.0 && im_abs < real_axis)) g = -g;
        gamma[i] = g;
    }
    return solved;
}

}  // namespace vexint
