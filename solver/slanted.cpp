#include "solver/slanted.hpp"

#include <algorithm>
#include <cmath>

#include "solver/eigen_order.hpp"
#include "solver/lapack.hpp"
#include "solver/matrix_kit.hpp"
#include "solver/wave_scale.hpp"

namespace vexint {

namespace {

MatRef block(MatRef m, int n, int r, int c) { return MatRef{&m(r * n, c * n), n, n, m.ld}; }

}  // namespace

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

namespace {

// Normal power flux of the mode (f; g) through the layer's planes, up to a positive factor:
// Re(f1^H g1 - f2^H g2), the form that the system conserves along the lamellae in a lossless
// layer. A forward plane wave (wave number -kz cos(slant) + kx sin(slant)) has g1 = kz f1 and
// g2 = -kz f2 / k2 at slant 0, so forward modes carry a positive flux. Returned relative to
// |f| |g|, so that it measures the direction alone.
double relative_flux(int n, const cplx* v) {
    double flux = 0.0, ff = 0.0, gg = 0.0;
    for (int i = 0; i < 2 * n; ++i) {
        const cplx f = v[i], g = v[2 * n + i];
        flux += (i < n ? 1.0 : -1.0) * (std::conj(f) * g).real();
        ff += std::norm(f);
        gg += std::norm(g);
    }
    const double scale = std::sqrt(ff) * std::sqrt(gg);
    return scale > 0.0 ? flux / scale : 0.0;
}

// Powers of the wave number that the four row groups of the system carry beside f1: f2 and g1 one
// more (a plane wave's g1 = kz f1 and f2 = k2 kz against f1 = kz, in the field-matrix scaling),
// g2 none. With r the run's k0 over that of a unit wavelength and D = diag(1, r, r, 1) by group,
// the system equals r D A1 D^-1, A1 being the same layer's system at a wavelength of one unit.
bool carries_wave_number(int n, int row) { return row >= n && row < 3 * n; }

// sys := A1 = (1/r) D^-1 sys D. The system's blocks span k^0 to k^2: unscaled, a wavelength far
// from one unit leaves the unbalanced eigen-solver a matrix whose blocks differ by orders of
// magnitude, and its modes would depend on the length unit.
void to_unit_wavelength(int n, double r, MatRef sys) {
    for (int j = 0; j < 4 * n; ++j) {
        const double col = carries_wave_number(n, j) ? r : 1.0;
        for (int i = 0; i < 4 * n; ++i) {
            const double row = carries_wave_number(n, i) ? r : 1.0;
            sys(i, j) *= col / (row * r);
        }
    }
}

// The eigenpairs of A1 back to those of r D A1 D^-1: eigenvalues times r, eigenvector rows times D.
void from_unit_wavelength(int n, double r, cplx* eigval, MatRef eigvec) {
    for (int j = 0; j < 4 * n; ++j) {
        eigval[j] *= r;
        for (int i = n; i < 3 * n; ++i) eigvec(i, j) *= r;
    }
}

}  // namespace

void orient_real_modes(int m, cplx* eigval, MatRef eigvec) {
    const int n = m / 4;
    if (n < 1 || m != 4 * n) return;
    const int half = 2 * n;
    // sort_eigen's boundary of the real group; below this relative flux a mode is at cutoff,
    // where its direction is not defined.
    constexpr double real_axis = 1e-10;
    constexpr double no_direction = 1e-8;
    auto misplaced = [&](int j, double sign) {
        return std::abs(eigval[j].imag()) <= real_axis && sign * relative_flux(n, eigvec.col(j)) > no_direction;
    };
    int fwd = 0, bwd = half;
    while (true) {
        while (fwd < half && !misplaced(fwd, -1.0)) ++fwd;
        while (bwd < m && !misplaced(bwd, 1.0)) ++bwd;
        if (fwd == half || bwd == m) return;
        std::swap(eigval[fwd], eigval[bwd]);
        zswap(m, eigvec.col(fwd), eigvec.col(bwd));
        ++fwd;
        ++bwd;
    }
}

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

void eigen_slanted(int m, MatRef sys_mat, cplx* eigval, MatRef eigvec, double k0) {
    if (m < 1) return;
    // In the units of a unit wavelength the tolerances of the ordering apply as written, and the
    // solver sees the same matrix whatever the length unit. A system of side other than 4N has no
    // such units and is solved as it is.
    const int n = m / 4;
    const double r = wave_tolerance(1.0, k0);
    const bool rescale = m == 4 * n;
    if (rescale) to_unit_wavelength(n, r, sys_mat);
    // Only the right eigenpairs are wanted: no balancing, no condition numbers, no left vectors,
    // since this solve is the layer's dominant cost. The status is left unexamined: the caller
    // goes on with what the solver returned, a failure showing as NaN.
    eigen_or_nan('N', m, sys_mat, eigval, eigvec, 3 * m);
    sort_eigen(m, eigval, eigvec);
    orient_real_modes(m, eigval, eigvec);
    if (rescale) from_unit_wavelength(n, r, eigval, eigvec);
}

}  // namespace vexint
