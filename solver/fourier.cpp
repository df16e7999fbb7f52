#include "solver/fourier.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <vector>

#include "solver/constants.hpp"
#include "solver/matrix_kit.hpp"

namespace vexint {

bool is_power_of_two(int n) { return n >= 1 && std::has_single_bit(static_cast<unsigned>(n)); }

namespace {

// Mean of a piecewise-constant profile over the period; segment 1 also covers the wrapped
// piece [xs(ns), perd].
cplx lamellar_mean(int ns, const cplx* v, const double* xs, double perd) {
    cplx s = xs[0] * v[0];
    for (int l = 1; l < ns; ++l) s += (xs[l] - xs[l - 1]) * v[l];
    return (v[0] * (perd - xs[ns - 1]) + s) / perd;
}

// Writes t(r - c) into every element (r, c); `t` is indexed from harmonic -(n - 1).
void fill_toeplitz(int n, const std::vector<cplx>& t, MatRef m) {
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) m(r, c) = t[static_cast<std::size_t>(r - c + n - 1)];
}

// Element (r, c) := bin (r - c) mod ns of the transform in `x`.
void fill_from_bins(int n, int ns, const cplx* x, MatRef m) {
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) m(r, c) = x[((r - c) % ns + ns) % ns];
}

void scaled_transform(int ns, cplx* x) {
    fft_radix2(ns, x, 1);
    const double scale = static_cast<double>(ns);
    for (int k = 0; k < ns; ++k) x[k] /= scale;
}

}  // namespace

void toeplitz_lamellar(int ns, cplx* k2_samples, const double* xs, int n_orders, MatRef eps_toeplitz,
                       MatRef recip_toeplitz, double perd) {
    if (ns < 1) {
        cmat_set_diag(n_orders, eps_toeplitz, cplx(0.0, 0.0));
        cmat_set_diag(n_orders, recip_toeplitz, cplx(0.0, 0.0));
        return;
    }
    const auto uns = static_cast<std::size_t>(ns);
    // The mean is taken out of the values before the harmonics are summed: since the segments
    // tile the period this changes no off-diagonal element, only its rounding.
    const cplx c0 = lamellar_mean(ns, k2_samples, xs, perd);
    std::vector<cplx> dev(uns), dev_recip(uns);
    for (std::size_t l = 0; l < uns; ++l) dev[l] = k2_samples[l] - c0;
    for (std::size_t l = 0; l < uns; ++l) k2_samples[l] = 1.0 / k2_samples[l];
    const cplx c0_recip = lamellar_mean(ns, k2_samples, xs, perd);
    for (std::size_t l = 0; l < uns; ++l) dev_recip[l] = k2_samples[l] - k2_samples[0];

    if (n_orders < 1) return;
    // Both matrices are Toeplitz and share the phases: each of the 2 n_orders - 1 harmonics is
    // formed once, for k2 and 1/k2 together.
    const double two_pi = pi + pi;
    const std::size_t n_harm = 2 * static_cast<std::size_t>(n_orders) - 1;
    std::vector<cplx> harm(n_harm), harm_recip(n_harm);
    std::vector<double> sin_a(uns), cos_a(uns);
    for (int h = 1 - n_orders; h < n_orders; ++h) {
        const auto idx = static_cast<std::size_t>(h + n_orders - 1);
        if (h == 0) {
            harm[idx] = c0;
            harm_recip[idx] = c0_recip;
            continue;
        }
        const double k = (two_pi / perd) * h;
        const double divisor = h * two_pi;
        for (std::size_t l = 0; l < uns; ++l) {
            const double a = k * xs[l];
            sin_a[l] = std::sin(a);
            cos_a[l] = std::cos(a);
        }
        cplx e(0.0, 0.0), r(0.0, 0.0);
        std::size_t prev = uns - 1;  // segment 1 starts where the last one ends, one period back
        for (std::size_t l = 0; l < uns; ++l) {
            // (ds + i dc) = i (exp(-i a_l) - exp(-i a_(l-1))) / (2 pi h)
            const cplx w((sin_a[l] - sin_a[prev]) / divisor, (cos_a[l] - cos_a[prev]) / divisor);
            e += dev[l] * w;
            r += dev_recip[l] * w;
            prev = l;
        }
        harm[idx] = e;
        harm_recip[idx] = r;
    }
    fill_toeplitz(n_orders, harm, eps_toeplitz);
    fill_toeplitz(n_orders, harm_recip, recip_toeplitz);
}

void toeplitz_fft(int ns, cplx* k2_samples, int n_orders, MatRef eps_toeplitz, MatRef recip_toeplitz) {
    if (!is_power_of_two(ns)) {
        cmat_set_diag(n_orders, eps_toeplitz, cplx(0.0, 0.0));
        cmat_set_diag(n_orders, recip_toeplitz, cplx(0.0, 0.0));
        return;
    }
    std::vector<cplx> recip(static_cast<std::size_t>(ns));
    for (int l = 0; l < ns; ++l) recip[static_cast<std::size_t>(l)] = 1.0 / k2_samples[l];
    scaled_transform(ns, k2_samples);
    fill_from_bins(n_orders, ns, k2_samples, eps_toeplitz);
    scaled_transform(ns, recip.data());
    fill_from_bins(n_orders, ns, recip.data(), recip_toeplitz);
}

void fft_radix2(int n, cplx* x, int isign) {
    if (!is_power_of_two(n)) return;
    const int m = std::countr_zero(static_cast<unsigned>(n));
    for (int j = 0; j < n; ++j) {
        int rev = 0;
        for (int b = 0; b < m; ++b) rev |= ((j >> b) & 1) << (m - 1 - b);
        if (j < rev) std::swap(x[j], x[rev]);
    }

    // Quarter-wave cosine table T(j) ~ cos(2 pi j / n), built by rotation from a
    // single-precision angle step.
    const int quarter = n / 4;
    std::vector<double> table(static_cast<std::size_t>(quarter) + 1);
    const double theta = static_cast<double>(6.2831855f / static_cast<float>(n));
    const double cos_t = std::cos(theta);
    const double sin_t = std::sin(theta);
    table[0] = 1.0;
    if (n >= 4) table[static_cast<std::size_t>(quarter)] = 0.0;
    double c = 1.0, s = 0.0;
    for (int k = 1; k <= n / 8; ++k) {
        const double c_next = cos_t * c - sin_t * s;
        const double s_next = s * cos_t + c * sin_t;
        c = c_next;
        s = s_next;
        table[static_cast<std::size_t>(quarter - k)] = s;
        table[static_cast<std::size_t>(k)] = c;  // at k = n/8 the cosine overwrites the sine
    }
    const auto t = [&](int j) { return table[static_cast<std::size_t>(j)]; };
    // exp(i isign 2 pi p / n) for 0 <= p < n/2, each part rounded to single precision.
    const auto twiddle = [&](int p) {
        if (p == 0) return cplx(1.0, 0.0);  // also for n = 2, where the table has no sine
        double wr, wi;
        if (p <= quarter) {
            wr = t(p);
            wi = isign * t(quarter - p);
        } else {
            wr = -t(n / 2 - p);
            wi = isign * t(p - quarter);
        }
        return cplx(static_cast<float>(wr), static_cast<float>(wi));
    };

    for (int l = 0; l < m; ++l) {
        const int half = 1 << l;
        const int group = half << 1;
        const int stride = n / group;
        for (int b = 0; b < half; ++b) {
            const cplx w = twiddle(b * stride);
            for (int g = 0; g < n; g += group) {
                const cplx tw = w * x[g + b + half];
                x[g + b + half] = x[g + b] - tw;
                x[g + b] += tw;
            }
        }
    }
}

}  // namespace vexint
