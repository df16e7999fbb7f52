#include "solver/matrix_kit.hpp"

#include <algorithm>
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

namespace {

// 2^-e for the largest |Re| + |Im| = f 2^e, f in [1/2, 1), among `count` elements `at(k)`
// multiplied by `prior(k)`; 1 when they are all zero or one is not finite.
template <class At, class Prior>
double power_of_two_scale(int count, At at, Prior prior) {
    double largest = 0.0;
    for (int k = 0; k < count; ++k) {
        const cplx z = at(k);
        largest = std::max(largest, prior(k) * (std::fabs(z.real()) + std::fabs(z.imag())));
    }
    if (!(largest > 0.0) || !std::isfinite(largest)) return 1.0;
    int e = 0;
    std::frexp(largest, &e);
    return std::ldexp(1.0, -e);
}

}  // namespace

int solve_equilibrated(int n, int nrhs, MatRef a, int* ipiv, MatRef b, std::vector<double>& row,
                       std::vector<double>& col) {
    const std::size_t un = static_cast<std::size_t>(std::max(n, 0));
    row.assign(un, 1.0);
    col.assign(un, 1.0);
    if (n <= 0) return 0;
    const auto row_of = [&](int i) { return row[static_cast<std::size_t>(i)]; };
    const auto col_of = [&](int j) { return col[static_cast<std::size_t>(j)]; };
    for (int i = 0; i < n; ++i)
        row[static_cast<std::size_t>(i)] =
            power_of_two_scale(n, [&](int j) { return a(i, j); }, [](int) { return 1.0; });
    for (int j = 0; j < n; ++j)
        col[static_cast<std::size_t>(j)] = power_of_two_scale(n, [&](int i) { return a(i, j); }, row_of);
    // Powers of 2: every scaling below is exact, unless it leaves the range of doubles.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a(i, j) = a(i, j) * row_of(i) * col_of(j);
    for (int j = 0; j < nrhs; ++j)
        for (int i = 0; i < n; ++i) b(i, j) *= row_of(i);
    const int info = zgesv(n, nrhs, a, ipiv, b);
    // (R A C) Y = R B gives X = C Y; a singular A solves nothing, and B is given back unscaled.
    for (int j = 0; j < nrhs; ++j)
        for (int i = 0; i < n; ++i) b(i, j) = info == 0 ? b(i, j) * col_of(i) : b(i, j) / row_of(i);
    return info;
}

int solve_equilibrated(int n, int nrhs, MatRef a, int* ipiv, MatRef b) {
    std::vector<double> row, col;
    return solve_equilibrated(n, nrhs, a, ipiv, b, row, col);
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

void cmat_copy(int n, MatRef a, MatRef b) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a(i, j) = b(i, j);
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

}  // namespace vexint
