// Matrix-kit forms without a caller in a run (see the header).
#include "solver/uncalled/matrix_kit.hpp"

#include <cmath>

#include "solver/matrix_kit.hpp"

namespace vexint {

// Swaps through a local copy, so passing the same object as both x and y leaves it unchanged.
void swap_complex(cplx& x, cplx& y) {
    const cplx t = x;
    x = y;
    y = t;
}

void noop_stub() {}

void noop_routine() {}

// Each element of z is computed from the x and y elements at the same index, so z may be the same
// matrix as x or y.
void cmat_lincomb(int n, double a, double b, MatRef x, MatRef y, MatRef z) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) z(i, j) = a * x(i, j) + b * y(i, j);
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

// The running sum is rounded back to float after every addition: each |z|^2 is added in double,
// then the total drops to single precision. With n = 0 the loops do nothing and the result is
// sqrt(0) = 0.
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
