#include "solver/eigen_order.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#include "solver/lapack.hpp"

namespace vexint {

namespace {

// An eigenvalue this close to the real axis counts as real (a propagating mode in a lossless layer).
constexpr double real_axis_tolerance = 1e-10;

std::size_t usize(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }

void copy_columns(int n, MatRef from, MatRef to) {
    for (int j = 0; j < n; ++j) std::copy(from.col(j), from.col(j) + n, to.col(j));
}

void swap_entries(int n, cplx* w, MatRef v, int i, int j) {
    std::swap(w[i], w[j]);
    zswap(n, v.col(i), v.col(j));
}

// 0-based target of the i-th entry of a sorted sequence in the middle-out placement:
// n/2, n/2 - 1, n/2 + 1, n/2 - 2, ...
int middle_out_position(int n, int i) { return (i % 2 == 0) ? n / 2 + i / 2 : n / 2 - (i + 1) / 2; }

void place_middle_out(int n, cplx* x, cplx* xtmp) {
    std::copy(x, x + n, xtmp);
    for (int i = 0; i < n; ++i) x[middle_out_position(n, i)] = xtmp[i];
}

void place_middle_out(int n, MatRef v, MatRef vtmp) {
    copy_columns(n, v, vtmp);
    for (int i = 0; i < n; ++i) std::copy(vtmp.col(i), vtmp.col(i) + n, v.col(middle_out_position(n, i)));
}

}  // namespace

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

void sort_eigen_imag(int n, cplx* w, MatRef v) {
    std::vector<double> keys(usize(n)), sorted(usize(n));
    std::vector<int> perm(usize(n));
    for (int i = 0; i < n; ++i) keys[usize(i)] = w[i].imag();
    sort_keys(n, keys.data(), sorted.data(), perm.data());
    for (int k = 0; k < (n / 2) / 2; ++k) std::swap(perm[usize(n - 1 - k)], perm[usize(n / 2 + k)]);
    perm_eigen(n, w, v, perm.data());
}

void swap_halves(int n, cplx* w, MatRef v) {
    std::vector<int> perm(usize(n));
    std::iota(perm.begin(), perm.end(), 0);
    const int half = n / 2;
    for (int k = 0; k < half; ++k) {
        perm[usize(k)] = half + k;
        perm[usize(half + k)] = k;
    }
    perm_eigen(n, w, v, perm.data());
}

void split_pairs(int n, const double* src, double* dst, int* positions) {
    const int half = n / 2;
    for (int k = 0; k < half; ++k) {
        dst[k] = src[2 * k];
        dst[half + k] = src[2 * k + 1];
        positions[k] = 2 * k;
        positions[half + k] = 2 * k + 1;
    }
}

void sort_eigen_abs(int n, cplx* w, cplx* wtmp, MatRef v, double* a, MatRef vtmp) {
    for (int i = 0; i < n; ++i) a[i] = std::sqrt(w[i].real() * w[i].real() + w[i].imag() * w[i].imag());
    // Selection sort from the back: each pass moves the last of the equal largest to the end.
    for (int last = n - 1; last > 0; --last) {
        int best = 0;
        for (int i = 1; i <= last; ++i)
            if (a[i] >= a[best]) best = i;
        if (best != last) {
            std::swap(a[best], a[last]);
            swap_entries(n, w, v, best, last);
        }
    }
    place_middle_out(n, w, wtmp);
    place_middle_out(n, v, vtmp);
}

void sort_eigen_re_im(int n, cplx* w, cplx* wtmp, MatRef v, cplx* g, cplx* gtmp, MatRef vtmp, double* key) {
    auto exchange = [&](int i, int j) {
        std::swap(key[i], key[j]);
        std::swap(g[i], g[j]);
        swap_entries(n, w, v, i, j);
    };
    // Descending by Re g: each pass moves the first of the equal smallest to the end.
    for (int i = 0; i < n; ++i) key[i] = g[i].real();
    for (int last = n - 1; last > 0; --last) {
        int best = 0;
        for (int i = 1; i <= last; ++i)
            if (key[i] < key[best]) best = i;
        if (best != last) exchange(best, last);
    }
    // The threshold is 1e-10 held in single precision: 1.000000013351432e-10 as a double.
    const double threshold = static_cast<double>(1e-10f);
    int first = 0;
    while (first < n && !(g[first].real() < threshold)) ++first;
    // Ascending by Im g from there on: each position receives the first of the equal smallest.
    for (int i = first; i < n; ++i) key[i] = g[i].imag();
    for (int pos = first; pos + 1 < n; ++pos) {
        int best = pos;
        for (int i = pos + 1; i < n; ++i)
            if (key[i] < key[best]) best = i;
        if (best != pos) exchange(best, pos);
    }
    place_middle_out(n, w, wtmp);
    place_middle_out(n, g, gtmp);
    place_middle_out(n, v, vtmp);
}

}  // namespace vexint
