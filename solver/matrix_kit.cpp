#include "solver/matrix_kit.hpp"

#include <vector>

#include "solver/lapack.hpp"

namespace vexint {

void cmat_inv(int n, MatRef a, int& info) {
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    CMatrix b(n, n);
    cmat_set_diag(n, b.ref(), cplx(1.0, 0.0));
    info = zgesv(n, n, a, ipiv.data(), b.ref());
    // On an exactly zero pivot ZGESV factors but does not solve: b is still the identity.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a(i, j) = b(i, j);
}

void cmat_mul(int n, MatRef a, MatRef b, MatRef c) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            cplx sum(0.0, 0.0);
            for (int k = 0; k < n; ++k) sum += a(i, k) * b(k, j);
            c(i, j) = sum;
        }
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

}  // namespace vexint
