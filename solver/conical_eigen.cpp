#include "solver/conical_eigen.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "solver/lapack.hpp"
#include "solver/matrix_kit.hpp"
#include "solver/solver_message.hpp"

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
    cmat_mul(n_orders, work, recip_toeplitz_inv, mat_b);
}

namespace {

bool all_finite(int n, MatRef m) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(m(i, j).real()) || !std::isfinite(m(i, j).imag())) return false;
    return true;
}

}  // namespace

void eigen_gamma(int n, MatRef mat, double ky, cplx* gamma, cplx* eigval, MatRef eigvec) {
    if (n < 1) return;
    // A non-finite matrix (a segment with k2 = 0, say) is not handed to LAPACK, which would only
    // complain about its arguments on the console and return eigenvalues that look sound.
    const bool finite = all_finite(n, mat);
    int info = -1;
    if (finite) {
        // LAPACK takes a 32-bit length; beyond that the matrices themselves could not be stored.
        const long long lwork = static_cast<long long>(n) * n + 4LL * n;
        info = zgeevx_right('B', n, mat, eigval, eigvec, static_cast<int>(std::min<long long>(lwork, INT_MAX)));
    }
    if (info != 0) {
        solver_message(" error during eigenroutine");
        // What did not converge, and every eigenvector (none is computed then), becomes NaN, so
        // that the failure shows in the results instead of leftover numbers.
        const cplx nan(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
        const int unconverged = info > 0 ? info : n;
        for (int i = 0; i < unconverged; ++i) eigval[i] = nan;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) eigvec(i, j) = nan;
    }
    const double ky2 = ky * ky;
    for (int i = 0; i < n; ++i) {
        const cplx s = std::sqrt(cplx(eigval[i].real() + ky2, eigval[i].imag()));
        cplx g(-s.imag(), s.real());
        // exp(i gamma z): a mode with a clear imaginary part is taken decaying along +z
        // (Im gamma > 0), a propagating one, to within 1e-10, travelling along +z (Re gamma >= 0).
        const double im_abs = std::abs(g.imag());
        if ((g.imag() < 0.0 && im_abs > 1e-10) || (g.real() < 0.0 && im_abs < 1e-10)) g = -g;
        gamma[i] = g;
    }
}

}  // namespace vexint
