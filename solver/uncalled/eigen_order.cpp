// Eigenpair orderings without a caller in a run (see the header).
#include "solver/uncalled/eigen_order.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "solver/eigen_order.hpp"

namespace vexint {

namespace {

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
