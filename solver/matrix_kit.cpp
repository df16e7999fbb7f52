#include "solver/matrix_kit.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "solver/lapack.hpp"

namespace vexint {

void cmat_inv(int n, MatRef a, int& info) {
    info = 0;
    if (n <= 0) return;
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    CMatrix b(n, n);
    info = cmat_inv_into(n, a, b.ref(), ipiv.data());
    cmat_copy(n, a, b.ref());
}

int cmat_inv_into(int n, MatRef a, MatRef inv, int* ipiv) {
    // LAPACK rejects a leading dimension below 1 with a console message: an empty matrix is
    // its own inverse.
    if (n <= 0) return 0;
    cmat_set_diag(n, inv, cplx(1.0, 0.0));
    // On an exactly zero pivot ZGESV factors but does not solve: inv is still the identity.
    return zgesv(n, n, a, ipiv, inv);
}

int eigen_or_nan(char balanc, int n, MatRef a, cplx* w, MatRef vr, int lwork) {
    if (n <= 0) return 0;
    bool finite = true;
    for (int j = 0; j < n && finite; ++j)
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(a(i, j).real()) || !std::isfinite(a(i, j).imag())) {
                finite = false;
                break;
            }
    const int info = finite ? zgeevx_right(balanc, n, a, w, vr, lwork) : -1;
    if (info != 0) {
        const cplx nan(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
        const int unconverged = info > 0 ? info : n;
        for (int i = 0; i < unconverged; ++i) w[i] = nan;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) vr(i, j) = nan;
    }
    return info;
}

void cmat_mul(int n, MatRef a, MatRef b, MatRef c) {
    // Column by column from the columns of A: unit-stride inner loop. Each element still sums
    // its terms in ascending k from zero, so the values are those of a dot-product loop.
    for (int j = 0; j < n; ++j) {
        cplx* cj = c.col(j);
        for (int i = 0; i < n; ++i) cj[i] = cplx(0.0, 0.0);
        for (int k = 0; k < n; ++k) {
            const cplx bkj = b(k, j);
            const cplx* ak = a.col(k);
            for (int i = 0; i < n; ++i) cj[i] += ak[i] * bkj;
        }
    }
}

void cmat_gemm(int n, cplx alpha, MatRef a, MatRef b, MatRef c) {
    if (n <= 0) return;
    zgemm('N', 'N', n, n, n, alpha, a, b, cplx(0.0, 0.0), c);
}

void cmat_set_diag(int n, MatRef a, cplx c) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a(i, j) = (i == j) ? c : cplx(0.0, 0.0);
}

void weighted_sum_inverse(int n, double a, double b, MatRef A, MatRef B, MatRef M) {
    const double wa = a * a;
    const double wb = b * b;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) M(i, j) = wa * A(i, j) + wb * B(i, j);
    int info = 0;
    cmat_inv(n, M, info);
}

void swap_complex(cplx& x, cplx& y) {
    const cplx t = x;
    x = y;
    y = t;
}

void noop_stub() {}

void noop_routine() {}

void cmat_copy(int n, MatRef a, MatRef b) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a(i, j) = b(i, j);
}

void cmat_lincomb(int n, double a, double b, MatRef x, MatRef y, MatRef z) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) z(i, j) = a * x(i, j) + b * y(i, j);
}

void c2x2_mul(const cplx* a, const cplx* b, cplx* c) {
    const cplx a11 = a[0], a21 = a[1], a12 = a[2], a22 = a[3];
    const cplx b11 = b[0], b21 = b[1], b12 = b[2], b22 = b[3];
    c[0] = a11 * b11 + a12 * b21;
    c[1] = a21 * b11 + a22 * b21;
    c[2] = a11 * b12 + a12 * b22;
    c[3] = a21 * b12 + a22 * b22;
}

void diag_mul_cmat(int n, const cplx* d, MatRef a, MatRef b) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) b(j, i) = d[j] * a(j, i);
}

void cmat_shift(bool negate, int n, cplx a, MatRef A, MatRef B) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const cplx s = (i == j) ? A(i, j) + a : A(i, j);
            B(i, j) = negate ? sub_from_zero(s) : s;
        }
}

void cmat_add_sub(bool add, int n, MatRef A, MatRef B, MatRef C) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) C(i, j) = add ? A(i, j) + B(i, j) : A(i, j) - B(i, j);
}

void cmat_scale(int n, MatRef a, double b) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a(i, j) = b * a(i, j);
}

void cmat_neg(int n, MatRef a) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a(i, j) = sub_from_zero(a(i, j));
}

void cvec_copy(int n, cplx* a, const cplx* b) {
    for (int i = 0; i < n; ++i) a[i] = b[i];
}

float cmat_frob_norm(int n, MatRef a) {
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const cplx z = a(i, j);
            sum = static_cast<float>(static_cast<double>(sum) + (z.real() * z.real() + z.imag() * z.imag()));
        }
    return std::sqrt(sum);
}

void zero_identity(int n, MatRef z, MatRef i) {
    cmat_set_diag(n, z, cplx(0.0, 0.0));
    cmat_set_diag(n, i, cplx(1.0, 0.0));
}

}  // namespace vexint
