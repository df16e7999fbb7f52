#include "solver/fourier.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "solver/constants.hpp"
#include "solver/uncalled/fourier.hpp"

namespace vexint {
namespace {

// A piecewise-constant profile: segment l ends at xs[l]; segment 0 also covers [xs.back(), perd].
struct Lamellar {
    double perd;
    std::vector<cplx> k2;
    std::vector<double> xs;
};

cplx profile_at(const Lamellar& p, double x) {
    for (std::size_t l = 0; l < p.xs.size(); ++l)
        if (x < p.xs[l]) return p.k2[l];
    return p.k2[0];
}

// (1/perd) * integral over one period of f(x) exp(-i 2 pi h x / perd), by composite Simpson on
// every constant piece (the integrand is smooth inside each piece).
cplx integrated_coefficient(const Lamellar& p, int h, bool reciprocal) {
    std::vector<double> cuts{0.0};
    for (double x : p.xs) cuts.push_back(x);
    cuts.push_back(p.perd);
    cplx sum(0.0, 0.0);
    const int steps = 4000;
    for (std::size_t s = 0; s + 1 < cuts.size(); ++s) {
        const double a = cuts[s], b = cuts[s + 1];
        if (b <= a) continue;
        cplx v = profile_at(p, 0.5 * (a + b));
        if (reciprocal) v = 1.0 / v;
        const double dx = (b - a) / steps;
        cplx piece(0.0, 0.0);
        for (int k = 0; k <= steps; ++k) {
            const double x = a + k * dx;
            const double w = (k == 0 || k == steps) ? 1.0 : (k % 2 ? 4.0 : 2.0);
            piece += w * std::polar(1.0, -2.0 * pi * h * x / p.perd);
        }
        sum += v * piece * (dx / 3.0);
    }
    return sum / p.perd;
}

struct Toeplitz {
    CMatrix eps, recip;
    explicit Toeplitz(int n) : eps(n, n), recip(n, n) {}
};

Toeplitz lamellar_matrices(const Lamellar& p, int n, std::vector<cplx>* samples_out = nullptr) {
    Toeplitz t(n);
    std::vector<cplx> k2 = p.k2;
    toeplitz_lamellar(static_cast<int>(k2.size()), k2.data(), p.xs.data(), n, t.eps.ref(), t.recip.ref(), p.perd);
    if (samples_out) *samples_out = k2;
    return t;
}

TEST(ToeplitzLamellar, MatchesDirectIntegrationOfTheProfile) {
    const Lamellar cases[] = {
        // wrapped piece [1.4, 1.7] belongs to the first segment
        {1.7, {{2.25, 0.0}, {12.0, 0.4}, {1.0, 0.0}}, {0.3, 0.9, 1.4}},
        // last boundary at the period: no wrapped piece
        {0.8, {{4.0, 0.1}, {-9.0, 2.0}}, {0.35, 0.8}},
        // boundaries from 0: first segment is only the wrapped piece
        {2.0, {{1.5, 0.0}, {3.0, 0.0}, {6.0, 1.0}, {2.0, 0.0}}, {0.0, 0.5, 1.1, 1.6}},
    };
    const int n = 5;
    for (const Lamellar& p : cases) {
        std::vector<cplx> samples;
        const Toeplitz t = lamellar_matrices(p, n, &samples);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                EXPECT_LT(std::abs(t.eps(r, c) - integrated_coefficient(p, r - c, false)), 1e-10)
                    << "perd " << p.perd << " r " << r << " c " << c;
                EXPECT_LT(std::abs(t.recip(r, c) - integrated_coefficient(p, r - c, true)), 1e-10)
                    << "perd " << p.perd << " r " << r << " c " << c;
            }
        for (std::size_t l = 0; l < samples.size(); ++l) EXPECT_EQ(samples[l], 1.0 / p.k2[l]);
    }
}

TEST(ToeplitzLamellar, UniformProfilesGiveScaledIdentities) {
    const cplx k2(5.0, 0.3);
    const Lamellar cases[] = {
        {1.0, {k2}, {0.4}},             // one segment: off-diagonal exactly zero
        {1.0, {k2, k2}, {0.25, 0.7}},   // two segments of one material
    };
    const int n = 4;
    for (const Lamellar& p : cases) {
        const Toeplitz t = lamellar_matrices(p, n);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const cplx want_e = r == c ? k2 : 0.0;
                const cplx want_r = r == c ? 1.0 / k2 : 0.0;
                EXPECT_LT(std::abs(t.eps(r, c) - want_e), 1e-14);
                EXPECT_LT(std::abs(t.recip(r, c) - want_r), 1e-15);
                if (p.k2.size() == 1 && r != c) {
                    EXPECT_EQ(t.eps(r, c), cplx(0.0, 0.0));
                    EXPECT_EQ(t.recip(r, c), cplx(0.0, 0.0));
                }
            }
    }
}

TEST(ToeplitzLamellar, SingleOrderHoldsTheMeans) {
    const Lamellar p{1.0, {{2.0, 0.0}, {4.0, 0.0}}, {0.25, 1.0}};
    const Toeplitz t = lamellar_matrices(p, 1);
    EXPECT_NEAR(t.eps(0, 0).real(), 0.25 * 2.0 + 0.75 * 4.0, 1e-15);
    EXPECT_NEAR(t.recip(0, 0).real(), 0.25 / 2.0 + 0.75 / 4.0, 1e-15);
}

TEST(ToeplitzLamellar, NoSegmentsGiveZeroMatrices) {
    Toeplitz t(3);
    t.eps(1, 2) = 7.0;
    t.recip(0, 0) = 7.0;
    toeplitz_lamellar(0, nullptr, nullptr, 3, t.eps.ref(), t.recip.ref(), 1.0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(t.eps(r, c), cplx(0.0, 0.0));
            EXPECT_EQ(t.recip(r, c), cplx(0.0, 0.0));
        }
}

Toeplitz sampled_matrices(std::vector<cplx> samples, int n) {
    Toeplitz t(n);
    toeplitz_fft(static_cast<int>(samples.size()), samples.data(), n, t.eps.ref(), t.recip.ref());
    return t;
}

// Samples at x_j = j perd / ns; every boundary lies halfway between two samples, so the samples
// are exact and only the aliasing of the discrete transform separates the two routes.
TEST(ToeplitzFft, AgreesWithLamellarRouteUpToTransposition) {
    const int ns = 2048;
    const double perd = 1.0;
    const double dx = perd / ns;
    const cplx a(2.25, 0.0), b(11.0, 0.5), c(4.0, 0.0);
    const Lamellar cases[] = {
        // symmetric about x = 0: both routes give the same matrix
        {perd, {a, b, a}, {300.5 * dx, (ns - 300.5) * dx, perd}},
        // asymmetric: the sampled route gives the transpose
        {perd, {a, b, c}, {200.5 * dx, 900.5 * dx, 1500.5 * dx}},
    };
    const int n = 7;
    // aliasing of the harmonics beyond ns into the retained bins, relative to the contrast
    const double tol = 4e-6;
    for (const Lamellar& p : cases) {
        std::vector<cplx> samples(ns);
        for (int j = 0; j < ns; ++j) samples[static_cast<std::size_t>(j)] = profile_at(p, j * dx);
        const Toeplitz s = sampled_matrices(samples, n);
        const Toeplitz l = lamellar_matrices(p, n);
        for (int r = 0; r < n; ++r)
            for (int col = 0; col < n; ++col) {
                EXPECT_LT(std::abs(s.eps(r, col) - l.eps(col, r)), tol * std::abs(b - a)) << r << "," << col;
                EXPECT_LT(std::abs(s.recip(r, col) - l.recip(col, r)), tol * std::abs(1.0 / b - 1.0 / a))
                    << r << "," << col;
            }
    }
}

TEST(ToeplitzFft, SmallAndDegenerateSampleSets) {
    const cplx k2(3.0, 0.2);
    {  // constant profile: scaled identities, exact zeros off the diagonal
        const Toeplitz t = sampled_matrices(std::vector<cplx>(16, k2), 4);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(t.eps(r, c), r == c ? k2 : cplx(0.0, 0.0));
                if (r != c) {
                    EXPECT_EQ(t.recip(r, c), cplx(0.0, 0.0));
                }
            }
        EXPECT_LT(std::abs(t.recip(0, 0) - 1.0 / k2), 1e-15);
    }
    {  // one sample, one order
        const Toeplitz t = sampled_matrices({k2}, 1);
        EXPECT_EQ(t.eps(0, 0), k2);
        EXPECT_EQ(t.recip(0, 0), 1.0 / k2);
    }
    {  // two samples: mean on the diagonal, half difference off it
        const cplx k1(2.0, 0.0), k2b(6.0, 1.0);
        const Toeplitz t = sampled_matrices({k1, k2b}, 2);
        const cplx m = (k1 + k2b) / 2.0, d = (k1 - k2b) / 2.0;
        const cplx mr = (1.0 / k1 + 1.0 / k2b) / 2.0, dr = (1.0 / k1 - 1.0 / k2b) / 2.0;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) {
                EXPECT_LT(std::abs(t.eps(r, c) - (r == c ? m : d)), 1e-15);
                EXPECT_LT(std::abs(t.recip(r, c) - (r == c ? mr : dr)), 1e-15);
            }
    }
}

// Harmonics that differ by ns share a bin; with fewer samples than orders the bins wrap more
// than once instead of reading outside the transform.
TEST(ToeplitzFft, HarmonicsShareBinsModuloSampleCount) {
    std::vector<cplx> samples;
    for (int j = 0; j < 8; ++j) samples.emplace_back(1.0 + j * j, 0.1 * j);
    const Toeplitz t8 = sampled_matrices(samples, 8);
    EXPECT_EQ(t8.eps(0, 7), t8.eps(1, 0));
    EXPECT_EQ(t8.recip(0, 7), t8.recip(1, 0));

    const Toeplitz t2 = sampled_matrices({cplx(1.0, 0.0), cplx(5.0, 0.0)}, 5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(t2.eps(r, c), t2.eps((r - c + 10) % 2, 0));
            EXPECT_TRUE(std::isfinite(t2.eps(r, c).real()));
        }
}

TEST(ToeplitzFft, SampleCountOutsidePowersOfTwoGivesZeroMatrices) {
    std::vector<cplx> samples(6, cplx(2.0, 0.0));
    const Toeplitz t = sampled_matrices(samples, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(t.eps(r, c), cplx(0.0, 0.0));
            EXPECT_EQ(t.recip(r, c), cplx(0.0, 0.0));
        }
}

std::vector<cplx> direct_dft(const std::vector<cplx>& x, int isign) {
    const int n = static_cast<int>(x.size());
    std::vector<cplx> out(x.size());
    for (int k = 0; k < n; ++k) {
        cplx s(0.0, 0.0);
        for (int j = 0; j < n; ++j) {
            const long long jk = static_cast<long long>(j) * k % n;
            s += x[static_cast<std::size_t>(j)] * std::polar(1.0, isign * 2.0 * pi * static_cast<double>(jk) / n);
        }
        out[static_cast<std::size_t>(k)] = s;
    }
    return out;
}

std::vector<cplx> test_signal(int n) {
    std::vector<cplx> x;
    for (int j = 0; j < n; ++j) x.emplace_back(std::sin(0.7 * j + 0.3) + 0.2 * j / n, std::cos(1.3 * j * j + 0.1));
    return x;
}

// Relative 2-norm error of `got` (any complex store) against `want`.
template <class Store>
double relative_error(const Store& got, const std::vector<cplx>& want) {
    double num = 0.0, den = 0.0;
    for (std::size_t k = 0; k < got.size(); ++k) {
        num += std::norm(got[k] - want[k]);
        den += std::norm(want[k]);
    }
    return std::sqrt(num / den);
}

TEST(FftRadix2, MatchesDirectTransform) {
    for (int isign : {1, -1})
        for (int n = 1; n <= 1024; n *= 2) {
            std::vector<cplx> x = test_signal(n);
            const std::vector<cplx> want = direct_dft(x, isign);
            fft_radix2(n, x.data(), isign);
            // Twiddles are rounded to single precision from n = 8 on; up to 4 they are exact.
            const double tol = n <= 4 ? 1e-15 : 3e-7;
            EXPECT_LT(relative_error(x, want), tol) << "n " << n << " isign " << isign;
        }
}

// The twiddle factors are rounded to single precision. An impulse at position 1 transforms to
// exp(i isign 2 pi k / n): at n = 8 each output is one twiddle times 1 or +-i, so every part is a
// single-precision number, which a double twiddle is not. At every size the error against the
// exact values is that of single precision (the angle step is a single-precision value too).
TEST(FftRadix2, TwiddlesAreRoundedToSinglePrecision) {
    for (int isign : {1, -1})
        for (int n : {8, 16, 64, 1024}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " isign " << isign);
            std::vector<cplx> x(static_cast<std::size_t>(n));
            x[1] = 1.0;
            fft_radix2(n, x.data(), isign);
            double max_err = 0.0;
            for (int k = 0; k < n; ++k) {
                const cplx got = x[static_cast<std::size_t>(k)];
                max_err = std::max(max_err, std::abs(got - std::polar(1.0, isign * 2.0 * pi * k / n)));
                if (n == 8) {
                    EXPECT_EQ(static_cast<double>(static_cast<float>(got.real())), got.real()) << k;
                    EXPECT_EQ(static_cast<double>(static_cast<float>(got.imag())), got.imag()) << k;
                }
            }
            EXPECT_GT(max_err, 1e-9);
            EXPECT_LT(max_err, 3e-7);
        }
}

TEST(FftRadix2, TinySizesAndRejectedSizes) {
    std::vector<cplx> one{cplx(2.0, -1.0)};
    fft_radix2(1, one.data(), 1);
    EXPECT_EQ(one[0], cplx(2.0, -1.0));

    std::vector<cplx> two{cplx(1.0, 2.0), cplx(3.0, 5.0)};
    fft_radix2(2, two.data(), -1);
    EXPECT_EQ(two[0], cplx(4.0, 7.0));
    EXPECT_EQ(two[1], cplx(-2.0, -3.0));

    std::vector<cplx> six = test_signal(6);
    const std::vector<cplx> before = six;
    fft_radix2(6, six.data(), 1);
    EXPECT_EQ(six, before);
}

TEST(FftCentered, IsTheTransformOfTheHalfExchangedSignal) {
    const int n = 16;
    std::vector<cplx> x = test_signal(n);
    std::vector<cplx> swapped(x.size());
    for (int k = 0; k < n; ++k) swapped[static_cast<std::size_t>(k)] = x[static_cast<std::size_t>((k + n / 2) % n)];
    const std::vector<cplx> t = direct_dft(swapped, -1);
    std::vector<cplx> want(x.size());
    for (int k = 0; k < n; ++k) want[static_cast<std::size_t>((k + n / 2) % n)] = t[static_cast<std::size_t>(k)];
    fft_centered(n, x.data(), -1);
    EXPECT_LT(relative_error(x, want), 3e-7);
}

TEST(Fft2d, MatchesDirectTwoDimensionalTransform) {
    const int n = 8;
    CMatrix a(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a(i, j) = cplx(std::sin(0.3 * i + 1.1 * j), std::cos(0.7 * i * j));
    std::vector<cplx> want;
    for (int q = 0; q < n; ++q)
        for (int p = 0; p < n; ++p) {
            cplx s(0.0, 0.0);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) s += a(i, j) * std::polar(1.0, 2.0 * pi * ((i * p + j * q) % n) / n);
            want.push_back(s);
        }
    fft_2d(n, a.ref(), 1);
    EXPECT_LT(relative_error(a.data, want), 3e-7);
}

}  // namespace
}  // namespace vexint
