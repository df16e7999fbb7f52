#include "solver/eigen_order.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "solver/lapack.hpp"

namespace vexint {

namespace {

// An eigenvalue this close to the real axis counts as real (a propagating mode in a lossless layer).
constexpr double real_axis_tolerance = 1e-10;

}  // namespace

std::size_t usize(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }

void copy_columns(int n, MatRef from, MatRef to) {
    for (int j = 0; j < n; ++j) std::copy(from.col(j), from.col(j) + n, to.col(j));
}

void swap_entries(int n, cplx* w, MatRef v, int i, int j) {
    std::swap(w[i], w[j]);
    zswap(n, v.col(i), v.col(j));
}

void perm_eigen(int m, cplx* eigval, MatRef eigvec, const int* perm) {
    const std::vector<cplx> w(eigval, eigval + usize(m));
    CMatrix v(m, m);
    copy_columns(m, eigvec, v.ref());
    for (int i = 0; i < m; ++i) {
        eigval[i] = w[usize(perm[i])];
        std::copy(v.ref().col(perm[i]), v.ref().col(perm[i]) + m, eigvec.col(i));
    }
}

void sort_keys(int n, const double* keys, double* sorted, int* positions) {
    for (int i = 0; i < n; ++i) {
        // Insert before the first strictly greater key, so equal keys keep their input order.
        int at = 0;
        while (at < i && !(sorted[at] > keys[i])) ++at;
        for (int k = i; k > at; --k) {
            sorted[k] = sorted[k - 1];
            positions[k] = positions[k - 1];
        }
        sorted[at] = keys[i];
        positions[at] = i;
    }
}

void pair_eigen(int m, int nc, int nr, cplx* w, MatRef v) {
    if (nc < 0 || nr < 0 || nc + nr != m) return;
    const int g = m / 2;
    const int h = nc / 2;
    const int q = nr / 2;
    std::vector<int> perm(usize(m));
    for (int k = 0; k < h; ++k) {
        perm[usize(k)] = k;
        perm[usize(g + k)] = nc - 1 - k;
    }
    for (int k = 0; k < q; ++k) {
        perm[usize(h + k)] = nc + k;
        perm[usize(g + h + k)] = nc + nr - 1 - k;
    }
    // A group of odd size has a middle member without a mirror. When both groups are odd (m even)
    // the two middles become a pair at the ends of the halves: the complex one goes forward when
    // its imaginary part is negative, as the complex group's lower half does, and the real one
    // takes the other half. When m is odd the single middle takes the extra last position.
    const bool odd_c = nc % 2 != 0;
    const bool odd_r = nr % 2 != 0;
    const int mid_c = h;
    const int mid_r = nc + q;
    if (odd_c && odd_r) {
        const bool complex_forward = w[mid_c].imag() < 0.0;
        perm[usize(g - 1)] = complex_forward ? mid_c : mid_r;
        perm[usize(m - 1)] = complex_forward ? mid_r : mid_c;
    } else if (odd_c) {
        perm[usize(m - 1)] = mid_c;
    } else if (odd_r) {
        perm[usize(m - 1)] = mid_r;
    }
    perm_eigen(m, w, v, perm.data());
}

void sort_eigen(int m, cplx* eigval, MatRef eigvec) {
    std::vector<double> key(usize(m));
    std::vector<int> perm(usize(m));
    // Split: the complex group fills from the front in the solver's order, the real group from
    // the back, so it arrives in the reverse of the solver's order.
    int nc = 0;
    int nr = 0;
    for (int i = 0; i < m; ++i) {
        const cplx w = eigval[i];
        if (std::abs(w.imag()) <= real_axis_tolerance) {
            ++nr;
            key[usize(m - nr)] = w.real();
            perm[usize(m - nr)] = i;
        } else {  // a NaN imaginary part lands here too
            key[usize(nc)] = w.imag();
            perm[usize(nc)] = i;
            ++nc;
        }
    }
    perm_eigen(m, eigval, eigvec, perm.data());

    std::vector<double> sorted(usize(std::max(nc, nr)));
    sort_keys(nc, key.data(), sorted.data(), perm.data());
    sort_keys(nr, key.data() + nc, sorted.data(), perm.data() + nc);
    for (int k = nc; k < m; ++k) perm[usize(k)] += nc;
    perm_eigen(m, eigval, eigvec, perm.data());

    pair_eigen(m, nc, nr, eigval, eigvec);

    // Of two adjacent forward entries, the one whose real part is closer to the mirror's goes
    // first. The bound on k + 1 only matters for odd m, where the forward half may end at k + 1.
    const int g = m / 2;
    const int h = nc / 2;
    if (nr >= 1 && h >= 1) {
        for (int k = 0; k < h && k + 1 < g; k += 2) {
            const double mirror = eigval[g + k].real();
            const double d1 = std::abs(eigval[k].real() - mirror);
            const double d2 = std::abs(eigval[k + 1].real() - mirror);
            if (d1 > d2) swap_entries(m, eigval, eigvec, k, k + 1);
        }
    }
}

}  // namespace vexint
