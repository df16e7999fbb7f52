#include "solver/relief.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <string>
#include <climits>
#include <complex>
#include <cmath>
#include <functional>
#include <vector>

#include "solver/constants.hpp"
#include "solver/lapack.hpp"
#include "solver/matrix_kit.hpp"
#include "solver/uncalled/relief.hpp"

namespace vexint {
namespace {

const cplx kI(0.0, 1.0);

// Periodic trapezoid rule over [0, 2 pi): spectrally accurate for smooth periodic integrands.
cplx periodic_mean(const std::function<cplx(double)>& f, int points = 512) {
    cplx sum(0.0, 0.0);
    for (int k = 0; k < points; ++k) sum += f(2.0 * pi * k / points);
    return sum / static_cast<double>(points);
}

// Gauss-Legendre (5 points) on `pieces` equal parts of [a, b].
cplx integrate(const std::function<cplx(double)>& f, double a, double b, int pieces = 200) {
    static const double node[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                   0.9061798459386640};
    static const double weight[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                     0.4786286704993665, 0.2369268850561891};
    const double h = (b - a) / pieces;
    cplx sum(0.0, 0.0);
    for (int p = 0; p < pieces; ++p) {
        const double mid = a + (p + 0.5) * h;
        for (int k = 0; k < 5; ++k) sum += weight[k] * f(mid + 0.5 * h * node[k]);
    }
    return sum * (0.5 * h);
}

// J_n(z) = (1/2 pi) int_0^2pi exp(i (z sin t - n t)) dt.
cplx bessel_by_integral(int n, cplx z) {
    return periodic_mean([&](double t) { return std::exp(kI * (z * std::sin(t) - static_cast<double>(n) * t)); });
}

// ---------------------------------------------------------------- Bessel functions

TEST(BesselJ, MatchesPublishedValuesForRealArguments) {
    struct Case {
        int n;
        double x;
        double value;
    };
    const Case cases[] = {
        {0, 1.0, 0.7651976865579666},   {1, 1.0, 0.4400505857449335},   {2, 5.0, 0.04656511627775222},
        {0, 10.0, -0.2459357644513483}, {5, 2.5, 0.01950162513450322},  {0, 5.0, -0.1775967713143383},
        {1, 2.0, 0.5767248077568734},   {1, 10.0, 0.04347274616886144}, {3, 1.0, 0.01956335398266841},
        {10, 10.0, 0.2074861066333589}, {0, 0.5, 0.9384698072408129},
        // J_-n = (-1)^n J_n and J_n(-x) = (-1)^n J_n(x)
        {-1, 1.0, -0.4400505857449335}, {-2, 5.0, 0.04656511627775222}, {1, -1.0, -0.4400505857449335},
        {-3, -1.0, 0.01956335398266841}, {2, -5.0, 0.04656511627775222},
    };
    for (const Case& c : cases) {
        const cplx j = bessel_j(false, c.n, cplx(c.x, 0.0));
        // at |x| = 10 the series' terms reach about 1e3 and cancel
        EXPECT_NEAR(j.real(), c.value, 2e-13) << "n=" << c.n << " x=" << c.x;
        EXPECT_EQ(j.imag(), 0.0);
    }
}

struct BesselReference {
    int n;
    cplx z, value;
    double scale;  // the largest |J_k(z)| over all orders k
};

// Reference values made once by scipy.special.jv (tests/data/gen_bessel_fixture.py), every real
// given by its bit pattern.
std::vector<BesselReference> bessel_fixture() {
    std::ifstream in(VEXINT_TEST_DATA "/bessel_fixture.txt");
    std::vector<BesselReference> refs;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t bar = line.find('|', start);
            fields.push_back(line.substr(start, bar - start));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        if (fields.size() != 6) return {};
        auto real = [&](int f) {
            std::uint64_t bits = 0;
            std::from_chars(fields[f].data(), fields[f].data() + fields[f].size(), bits, 16);
            return std::bit_cast<double>(bits);
        };
        BesselReference r{};
        std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), r.n);
        r.z = {real(1), real(2)};
        r.value = {real(3), real(4)};
        r.scale = real(5);
        refs.push_back(r);
    }
    return refs;
}

// Real, imaginary and complex arguments up to |z| = 400 and orders up to 400, where the power
// series alone loses every digit. Errors are measured against the largest J_k(z), the size the
// relief coupling compares its terms with. The reference itself scatters by up to 1e-13 of that
// at |z| = 400 (against the long-double integral below), which sets the tolerance.
TEST(BesselJ, AgreesWithIndependentReferenceValues) {
    const std::vector<BesselReference> refs = bessel_fixture();
    ASSERT_GT(refs.size(), 600U) << "missing or malformed fixture";
    for (const BesselReference& r : refs) {
        const cplx j = bessel_j(false, r.n, r.z);
        EXPECT_LT(std::abs(j - r.value), 2e-13 * r.scale) << "n=" << r.n << " z=" << r.z << " J=" << j
                                                          << " expected " << r.value;
    }
}

// J_n(z) = (1/2 pi) int_0^2pi exp(i (z sin t - n t)) dt by the trapezoid rule in long double:
// exact but for the aliased orders n +- P, which vanish for P well above |z| + |n|.
std::complex<long double> bessel_by_long_integral(int n, cplx z, int points) {
    const long double pi = std::numbers::pi_v<long double>;
    const std::complex<long double> zl(z.real(), z.imag());
    std::complex<long double> sum(0.0L, 0.0L);
    for (int k = 0; k < points; ++k) {
        const long double t = 2.0L * pi * k / points;
        sum += std::exp(std::complex<long double>(0.0L, 1.0L) * (zl * std::sin(t) - static_cast<long double>(n) * t));
    }
    return sum / static_cast<long double>(points);
}

// Large arguments to rounding: every |J_k(z)| is below exp(|Im z|), the bound errors are measured
// against; over the some |z| steps of a recurrence rounding grows like sqrt(|z|).
TEST(BesselJ, LargeArgumentsMatchLongDoubleIntegral) {
    struct Case {
        int n;
        cplx z;
    };
    const Case cases[] = {{2, {40.0, 0.0}},     {80, {400.0, 0.0}},   {-41, {400.0, 0.0}},   {0, {1e4, 0.0}},
                          {5, {1e4, 0.0}},      {-3, {1e4, 0.0}},     {0, {2000.0, 5.0}},    {5, {2000.0, 5.0}},
                          {-3, {2000.0, 5.0}},  {40, {250.0, -2.0}},  {7, {-60.0, 25.0}},    {150, {100.0, 30.0}},
                          {3, {-5.0, -45.0}},   {60, {30.0, -20.0}},  {1, {0.3, 150.0}},     {12, {200.0, 200.0}}};
    for (const Case& c : cases) {
        const int points = 2 * static_cast<int>(std::abs(c.z) + std::abs(c.n)) + 256;
        const std::complex<long double> expect = bessel_by_long_integral(c.n, c.z, points);
        const cplx j = bessel_j(false, c.n, c.z);
        const long double err = std::abs(std::complex<long double>(j.real(), j.imag()) - expect);
        const double tolerance = 5e-16 * std::max(1.0, std::sqrt(std::abs(c.z)) / 10.0) * std::exp(std::fabs(c.z.imag()));
        EXPECT_LT(static_cast<double>(err), tolerance) << "n=" << c.n << " z=" << c.z << " J=" << j;
    }
}

TEST(BesselJ, MatchesIntegralFormForComplexArguments) {
    const cplx zs[] = {{1.0, 1.0}, {2.0, -0.5}, {0.0, 3.0}, {-1.5, 2.0}, {0.3, -4.0}, {1e-3, 2e-3}};
    const int ns[] = {0, 1, -2, 3, 7, -8};
    for (cplx z : zs)
        for (int n : ns) {
            const cplx expect = bessel_by_integral(n, z);
            EXPECT_LT(std::abs(bessel_j(false, n, z) - expect), 1e-14 * std::max(1.0, std::abs(expect)))
                << "n=" << n << " z=" << z;
        }
}

TEST(BesselJ, SatisfiesRecurrenceUpToHighOrders) {
    struct Case {
        cplx z;
        int n;
    };
    const Case cases[] = {{{2.0, 0.5}, 1},     {{2.0, 0.5}, 6},     {{2.0, 0.5}, 40},   {{3.0, -7.0}, 2},
                          {{3.0, -7.0}, 30},   {{0.0, 20.0}, 171},  {{0.0, 20.0}, 180}, {{-40.0, 60.0}, 172},
                          {{0.0, 150.0}, 200}, {{0.0, 150.0}, 60}};
    for (const Case& c : cases) {
        const cplx lo = bessel_j(false, c.n - 1, c.z);
        const cplx mid = bessel_j(false, c.n, c.z);
        const cplx hi = bessel_j(false, c.n + 1, c.z);
        const cplx rhs = 2.0 * c.n / c.z * mid;
        const double scale = std::max({std::abs(lo), std::abs(hi), std::abs(rhs)});
        ASSERT_GT(scale, 0.0) << "n=" << c.n << " z=" << c.z;
        EXPECT_LT(std::abs(lo + hi - rhs), 1e-12 * scale) << "n=" << c.n << " z=" << c.z;
    }
}

// Orders beyond 170, where 1/n! leaves the normal range, on the imaginary axis: there every term
// of the series is i^n times a positive number, summed here in logarithms.
TEST(BesselJ, HighOrdersMatchSeriesSummedInLogarithms) {
    struct Case {
        int n;
        double y;  // z = i y
    };
    const Case cases[] = {{180, 20.0}, {200, 150.0}, {175, 30.0}, {300, 600.0}};
    for (const Case& c : cases) {
        double sum = 0.0;
        for (int k = 0; k < 2000; ++k)
            sum += std::exp((2.0 * k + c.n) * std::log(c.y / 2.0) - std::lgamma(k + 1.0) - std::lgamma(c.n + k + 1.0));
        const cplx expect = std::pow(kI, c.n) * sum;
        const cplx j = bessel_j(false, c.n, cplx(0.0, c.y));
        ASSERT_TRUE(std::isfinite(j.real()) && std::isfinite(j.imag())) << "n=" << c.n;
        EXPECT_LT(std::abs(j - expect), 1e-12 * std::abs(expect)) << "n=" << c.n << " y=" << c.y;
    }
}

// Values beyond double range, and arguments beyond a million, give no finite value.
TEST(BesselJ, BeyondDoubleRangeGivesNoFiniteValue) {
    const cplx zs[] = {{3000.0, -3000.0}, {0.0, 800.0}, {-200.0, 760.0}, {1e300, 0.0}, {2e6, 1.0}};
    for (cplx z : zs)
        for (int n : {0, 5, -3}) {
            const cplx j = bessel_j(false, n, z);
            EXPECT_FALSE(std::isfinite(j.real()) && std::isfinite(j.imag())) << "n=" << n << " z=" << z;
        }
}

TEST(BesselJ, EdgeCases) {
    EXPECT_EQ(bessel_j(false, 0, cplx(0.0, 0.0)), cplx(1.0, 0.0));
    for (int n : {1, -1, 2, -7, 100}) EXPECT_EQ(bessel_j(false, n, cplx(0.0, 0.0)), cplx(0.0, 0.0));
    for (int n : {0, 1, -3, 500}) EXPECT_EQ(bessel_j(true, n, cplx(1.5, -0.5)), cplx(0.0, 0.0));
    // Values far below the smallest double, and extreme orders, come back as 0 without delay.
    EXPECT_EQ(bessel_j(false, 300, cplx(1.0, 0.0)), cplx(0.0, 0.0));
    EXPECT_EQ(bessel_j(false, INT_MAX, cplx(2.0, 1.0)), cplx(0.0, 0.0));
    EXPECT_EQ(bessel_j(false, INT_MIN, cplx(2.0, 1.0)), cplx(0.0, 0.0));
}

TEST(InvFactorial, SuccessiveDivision) {
    struct Case {
        int n;
        double value;
    };
    const Case cases[] = {{0, 1.0}, {-4, 1.0}, {1, 1.0}, {3, 1.0 / 6.0}, {20, 1.0 / 2432902008176640000.0},
                          {200, 0.0}, {INT_MAX, 0.0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(inv_factorial(c.n), c.value) << "n=" << c.n;
}

TEST(TableEntry, CountsFromOneAndYieldsZeroOutside) {
    const std::vector<cplx> table = {{1.0, 2.0}, {3.0, -4.0}, {5.0, 0.5}};
    struct Case {
        int n;
        cplx value;
    };
    const Case cases[] = {{1, table[0]}, {3, table[2]}, {0, 0.0}, {4, 0.0}, {-2, 0.0}};
    for (const Case& c : cases) {
        cplx out(9.0, 9.0);
        table_entry(c.n, table, out);
        EXPECT_EQ(out, c.value) << "n=" << c.n;
    }
}

// ---------------------------------------------------------------- single-term integrals

// q of the coupling integrals by selector: a - b, -(a + b), a + b, b - a; others as 1.
cplx q_of(int selector, cplx a, cplx b) {
    switch (selector) {
        case 2: return -(a + b);
        case 3: return a + b;
        case 4: return b - a;
        default: return a - b;
    }
}

TEST(SinusTerm, EqualsCosineReliefIntegral) {
    const double perd = 1.7, x0 = 0.3, y0 = 0.12, k_grating = 2.0 * pi / perd;
    const cplx a(4.1, 0.2), b(3.2, 0.7);
    for (int selector : {1, 2, 3, 4, 7})
        for (int n : {-2, 0, 1, 3}) {
            const double dk = -n * k_grating;  // kx(i) - kx(j) for j - i = n
            const cplx q = q_of(selector, a, b);
            const cplx expect = periodic_mean([&](double t) {
                const double x = t * perd / (2.0 * pi);
                return std::exp(kI * (-dk * x + q * y0 * std::cos(2.0 * pi * (x + x0) / perd)));
            });
            cplx out;
            bool flag = true;
            sinus_term(out, flag, selector, y0, x0, a, b, dk, n);
            EXPECT_FALSE(flag);
            EXPECT_LT(std::abs(out - expect), 1e-14) << "selector=" << selector << " n=" << n;
        }
}

TEST(SegmentTerm, FlagSetIsTheSegmentIntegral) {
    const double perd = 1.3;
    const cplx a(5.0, 0.3), b(2.0, 1.1);
    struct Seg {
        double x1, y1, x2, y2, dk;
    };
    const Seg segs[] = {{0.1, 0.05, 0.6, -0.1, 4.8}, {0.2, 0.0, 0.2001, 0.03, -9.6}, {1.0, 0.2, 0.3, 0.1, 0.0},
                        {0.0, 0.1, 0.9, 0.1, 0.0}};
    for (const Seg& s : segs)
        for (int selector : {1, 2, 3, 4}) {
            const cplx q = q_of(selector, a, b);
            const double slope = (s.y2 - s.y1) / (s.x2 - s.x1);
            const cplx expect = -integrate([&](double x) {
                return std::exp(kI * (q * (s.y1 + slope * (x - s.x1)) - s.dk * x));
            }, s.x1, s.x2) / perd;
            cplx out;
            segment_term(out, selector, true, perd, s.y1, s.y2, s.x1, s.x2, a, b, s.dk);
            EXPECT_LT(std::abs(out - expect), 3e-14) << "selector=" << selector << " x1=" << s.x1;
        }
}

// With the flag clear the closed form is the antiderivative of
// sigma exp(i q' c) (2 s - i A y(x)) exp(-i A x) / (A perd).
TEST(SegmentTerm, FlagClearClosedForm) {
    const double perd = 0.8, x1 = 0.1, y1 = 0.02, x2 = 0.7, y2 = 0.09, dk = 3.0;
    const cplx a(6.0, 0.4), b(99.0, 99.0);
    const double s = (y2 - y1) / (x2 - x1), c = (y1 * x2 - y2 * x1) / (x2 - x1);
    for (int selector : {1, 2, 3, 4}) {
        const cplx qa = (selector == 2 || selector == 4) ? -a : a;
        const double sigma = (selector >= 3) ? -1.0 : 1.0;
        const cplx big_a = dk - s * qa;
        const cplx expect = sigma * std::exp(kI * qa * c) / (big_a * perd) *
                            integrate([&](double x) { return (2.0 * s - kI * big_a * (s * x + c)) * std::exp(-kI * big_a * x); },
                                      x1, x2);
        cplx out;
        segment_term(out, selector, false, perd, y1, y2, x1, x2, a, b, dk);
        EXPECT_LT(std::abs(out - expect), 1e-13 * std::abs(expect)) << "selector=" << selector;
    }
    // A = 0 (level segment, dk = 0) and a segment without extent in x
    cplx out;
    segment_term(out, 3, false, perd, 0.25, 0.25, 0.1, 0.6, a, b, 0.0);
    EXPECT_LT(std::abs(out - (-1.0) * 0.5 * std::exp(kI * a * 0.25) / perd), 1e-15);
    segment_term(out, 1, false, perd, 0.0, 0.3, 0.4, 0.4, a, b, dk);
    EXPECT_EQ(out, cplx(0.0, 0.0));
    segment_term(out, 1, true, perd, 0.0, 0.3, 0.4, 0.4, a, b, dk);
    EXPECT_EQ(out, cplx(0.0, 0.0));
}

// ---------------------------------------------------------------- the interface

// Retained orders -M .. M for light of wavelength `lambda` incident at polar angle theta and
// azimuth phi in medium 1; normal components by the principal root, turned into Re + Im >= 0.
struct Incidence {
    int n_orders;
    double perd, phi, ky;
    cplx k2_1, k2_2;
    std::vector<double> kx;
    std::vector<cplx> kz1, kz2;

    Incidence(int m_max, double perd_, double lambda, cplx n1, cplx n2, double theta, double phi_)
        : n_orders(2 * m_max + 1), perd(perd_), phi(phi_) {
        const double k0 = 2.0 * pi / lambda;
        k2_1 = k0 * k0 * n1 * n1;
        k2_2 = k0 * k0 * n2 * n2;
        const double kt = k0 * n1.real() * std::sin(theta);
        ky = kt * std::sin(phi);
        for (int m = -m_max; m <= m_max; ++m) {
            kx.push_back(kt * std::cos(phi) + m * 2.0 * pi / perd);
            const double kt2 = kx.back() * kx.back() + ky * ky;
            kz1.push_back(root(k2_1 - kt2));
            kz2.push_back(root(k2_2 - kt2));
        }
    }
    static cplx root(cplx d) {
        const cplx r = std::sqrt(d);
        return r.real() + r.imag() < 0.0 ? -r : r;
    }
};

struct Transfer {
    int n;  // 2 n_orders
    CMatrix w_plus, w_minus, v_plus, v_minus;
    explicit Transfer(int n_orders, int rows = 0)
        : n(2 * n_orders),
          w_plus(std::max(rows, n), n),
          w_minus(std::max(rows, n), n),
          v_plus(std::max(rows, n), n),
          v_minus(std::max(rows, n), n) {}
    std::array<CMatrix*, 4> mats() { return {&w_plus, &w_minus, &v_plus, &v_minus}; }
};

Transfer polyline(const Incidence& s, const std::vector<double>& xs, const std::vector<double>& ys) {
    Transfer t(s.n_orders);
    profile_coupling(true, s.kz1.data(), s.kz2.data(), s.ky, s.kx.data(), s.k2_1, s.k2_2, s.perd, t.w_plus.ref(),
                     t.w_minus.ref(), t.v_plus.ref(), t.v_minus.ref(), s.n_orders, 0.0, 0.0, xs.data(), ys.data(),
                     static_cast<int>(xs.size()), s.phi);
    return t;
}

Transfer cosine(const Incidence& s, double x0, double y0) {
    Transfer t(s.n_orders);
    profile_coupling(false, s.kz1.data(), s.kz2.data(), s.ky, s.kx.data(), s.k2_1, s.k2_2, s.perd, t.w_plus.ref(),
                     t.w_minus.ref(), t.v_plus.ref(), t.v_minus.ref(), s.n_orders, x0, y0, nullptr, nullptr, 0,
                     s.phi);
    return t;
}

// The same cosine as a polyline of `ns` points over one period.
Transfer sampled_cosine(const Incidence& s, double x0, double y0, int ns) {
    std::vector<double> xs, ys;
    for (int k = 0; k < ns; ++k) {
        xs.push_back(s.perd * k / (ns - 1));
        ys.push_back(y0 * std::cos(2.0 * pi * (xs.back() + x0) / s.perd));
    }
    return polyline(s, xs, ys);
}

double max_abs(Transfer& t) {
    double m = 0.0;
    for (CMatrix* mat : t.mats())
        for (const cplx& v : mat->data) m = std::max(m, std::abs(v));
    return m;
}

double max_diff(Transfer& a, Transfer& b) {
    double m = 0.0;
    for (int k = 0; k < 4; ++k)
        for (std::size_t e = 0; e < a.mats()[k]->data.size(); ++e)
            m = std::max(m, std::abs(a.mats()[k]->data[e] - b.mats()[k]->data[e]));
    return m;
}

bool all_finite(Transfer& t) {
    for (CMatrix* mat : t.mats())
        for (const cplx& v : mat->data)
            if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) return false;
    return true;
}

// A plane boundary at height h: TE continuity of E and dE/dy, TM of H and (1/eps) dH/dy, matched
// at y = h with phases referred to y = 0; orders do not couple.
void expect_plane_boundary(const Incidence& s, Transfer& t, double h) {
    for (int m = 0; m < s.n_orders; ++m) {
        const cplx k1 = s.kz1[m], k2 = s.kz2[m];
        const cplx ratio[2] = {k1 / k2, k1 * s.k2_2 / (k2 * s.k2_1)};  // TE, TM
        for (int p = 0; p < 2; ++p) {
            const int r = 2 * m + p;
            const cplx same = 0.5 * (1.0 + ratio[p]), other = 0.5 * (1.0 - ratio[p]);
            EXPECT_LT(std::abs(t.w_plus(r, r) - same * std::exp(kI * (k1 - k2) * h)), 1e-13) << "m=" << m << " p=" << p;
            EXPECT_LT(std::abs(t.w_minus(r, r) - other * std::exp(-kI * (k1 + k2) * h)), 1e-13) << "m=" << m;
            EXPECT_LT(std::abs(t.v_plus(r, r) - other * std::exp(kI * (k1 + k2) * h)), 1e-13) << "m=" << m;
            EXPECT_LT(std::abs(t.v_minus(r, r) - same * std::exp(-kI * (k1 - k2) * h)), 1e-13) << "m=" << m;
        }
    }
    for (CMatrix* mat : t.mats())
        for (int c = 0; c < t.n; ++c)
            for (int r = 0; r < t.n; ++r)
                if (r != c) {
                    EXPECT_LT(std::abs((*mat)(r, c)), 1e-13) << "r=" << r << " c=" << c;
                }
}

TEST(ProfileCoupling, FlatProfilesGiveThePlaneBoundary) {
    struct Case {
        int m_max;
        double theta, phi, height;
        bool points;
    };
    const Case cases[] = {
        {0, 0.3, 0.0, 0.0, true},  {0, 0.3, 0.0, 0.0, false}, {2, 0.4, 0.8, 0.0, true},
        {2, 0.4, 0.8, 0.0, false}, {2, 0.4, 0.8, 0.07, true}, {1, 0.0, 0.5, -0.04, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "m_max=" << c.m_max << " phi=" << c.phi << " h=" << c.height
                                        << " points=" << c.points);
        const Incidence s(c.m_max, 1.0, 0.63, cplx(1.45, 0.01), cplx(1.0, 0.0), c.theta, c.phi);
        Transfer t = c.points ? polyline(s, {0.0, 0.4, s.perd}, {c.height, c.height, c.height}) : cosine(s, 0.2, 0.0);
        expect_plane_boundary(s, t, c.height);
    }
}

TEST(ProfileCoupling, WritesExactlyTheInterleavedBlocks) {
    const Incidence s(1, 1.0, 0.63, 1.5, 1.0, 0.3, 0.4);
    const cplx sentinel(7.0, -7.0);
    for (int ns : {0, 1, 3}) {
        Transfer t(s.n_orders, 2 * s.n_orders + 2);  // two spare rows that must stay untouched
        for (CMatrix* mat : t.mats())
            for (cplx& v : mat->data) v = sentinel;
        const std::vector<double> xs = {0.0, 0.5, 1.0}, ys = {0.0, 0.1, 0.0};
        profile_coupling(true, s.kz1.data(), s.kz2.data(), s.ky, s.kx.data(), s.k2_1, s.k2_2, s.perd,
                         t.w_plus.ref(), t.w_minus.ref(), t.v_plus.ref(), t.v_minus.ref(), s.n_orders, 0.0, 0.0,
                         xs.data(), ys.data(), ns, s.phi);
        for (CMatrix* mat : t.mats())
            for (int c = 0; c < t.n; ++c)
                for (int r = 0; r < mat->rows; ++r) {
                    if (r >= t.n)
                        EXPECT_EQ((*mat)(r, c), sentinel);
                    else if (ns < 2)
                        EXPECT_EQ((*mat)(r, c), cplx(0.0, 0.0)) << "ns=" << ns;
                    else
                        EXPECT_NE((*mat)(r, c), sentinel);
                }
    }
    Transfer none(1);
    for (CMatrix* mat : none.mats()) (*mat)(0, 0) = sentinel;
    profile_coupling(false, s.kz1.data(), s.kz2.data(), s.ky, s.kx.data(), s.k2_1, s.k2_2, s.perd, none.w_plus.ref(),
                     none.w_minus.ref(), none.v_plus.ref(), none.v_minus.ref(), 0, 0.0, 0.1, nullptr, nullptr, 0,
                     s.phi);
    EXPECT_EQ(none.w_plus(0, 0), sentinel);
}

// A step profile is the sum of its two level pieces: the riser, with no extent in x, adds nothing.
TEST(ProfileCoupling, VerticalSegmentContributesNothing) {
    const Incidence s(2, 1.0, 0.63, 1.5, 1.0, 0.3, 0.4);
    Transfer step = polyline(s, {0.0, 0.4, 0.4, 1.0}, {0.0, 0.0, 0.15, 0.15});
    Transfer left = polyline(s, {0.0, 0.4}, {0.0, 0.0});
    Transfer right = polyline(s, {0.4, 1.0}, {0.15, 0.15});
    for (int k = 0; k < 4; ++k)
        for (std::size_t e = 0; e < step.mats()[k]->data.size(); ++e)
            EXPECT_LT(std::abs(step.mats()[k]->data[e] - left.mats()[k]->data[e] - right.mats()[k]->data[e]), 1e-13);
}

TEST(ProfileCoupling, PolylineOfTheCosineApproachesTheTwoValueForm) {
    const Incidence s(3, 1.2, 0.55, cplx(1.6, 0.02), 1.0, 0.35, 0.6);
    const double x0 = 0.17, y0 = 0.06;
    Transfer exact = cosine(s, x0, y0);
    Transfer coarse = sampled_cosine(s, x0, y0, 201);
    Transfer fine = sampled_cosine(s, x0, y0, 2001);
    const double scale = max_abs(exact);
    // chords of the cosine deviate by O(1/ns^2)
    EXPECT_LT(max_diff(fine, exact), 2e-6 * scale);
    EXPECT_LT(max_diff(fine, exact), 0.02 * max_diff(coarse, exact));
}

// Energy flux normal to a lossless relief is the same on both sides: with light incident from
// medium 1 (a1+ given, nothing coming down in medium 2), reflected plus transmitted flux equals the
// incident one. TE carries Re(kz)|a|^2, TM Re(kz/k2)|a|^2.
double flux(const std::vector<cplx>& a, const std::vector<cplx>& kz, cplx k2) {
    double f = 0.0;
    for (std::size_t m = 0; m < kz.size(); ++m)
        f += kz[m].real() * std::norm(a[2 * m]) + (kz[m] / k2).real() * std::norm(a[2 * m + 1]);
    return f;
}

double energy_defect(const Incidence& s, Transfer& t, int polarisation) {
    const int n = t.n;
    std::vector<cplx> a1p(n, 0.0), a1m(n), a2p(n);
    a1p[2 * (s.n_orders / 2) + polarisation] = 1.0;
    CMatrix rhs(n, 1), v_minus = t.v_minus;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) rhs(r, 0) -= t.v_plus(r, c) * a1p[c];
    std::vector<int> pivots(n);
    EXPECT_EQ(zgesv(n, 1, v_minus.ref(), pivots.data(), rhs.ref()), 0);  // 0 = v_plus a1+ + v_minus a1-
    for (int r = 0; r < n; ++r) a1m[r] = rhs(r, 0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) a2p[r] += t.w_plus(r, c) * a1p[c] + t.w_minus(r, c) * a1m[c];
    const double in = flux(a1p, s.kz1, s.k2_1);
    return (flux(a1m, s.kz1, s.k2_1) + flux(a2p, s.kz2, s.k2_2)) / in - 1.0;
}

TEST(ProfileCoupling, ConservesEnergyAtALosslessRelief) {
    // The polyline's corners slow the convergence in the number of orders.
    struct Case {
        const char* name;
        double theta, phi;
        bool points;
        double tolerance;
    };
    const Case cases[] = {
        {"classical, cosine", 0.3, 0.0, false, 1e-12},  {"conical, cosine", 0.3, 0.7, false, 1e-12},
        {"conical, polyline", 0.25, -1.1, true, 1e-9},  {"normal incidence, cosine", 0.0, 0.6, false, 1e-12},
        {"normal incidence, polyline", 0.0, 2.0, true, 1e-9},
    };
    for (const Case& c : cases)
        for (int pol : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << (pol == 0 ? " TE" : " TM"));
            const Incidence s(12, 1.0, 0.6, 1.5, 1.0, c.theta, c.phi);
            Transfer t(s.n_orders);
            if (c.points) {
                // two harmonics, no mirror symmetry
                std::vector<double> xs, ys;
                for (int k = 0; k <= 400; ++k) {
                    xs.push_back(k / 400.0);
                    ys.push_back(0.03 * std::cos(2.0 * pi * xs.back()) + 0.01 * std::sin(4.0 * pi * xs.back()));
                }
                t = polyline(s, xs, ys);
            } else {
                t = cosine(s, 0.13, 0.04);
            }
            ASSERT_TRUE(all_finite(t));
            EXPECT_LT(std::abs(energy_defect(s, t, pol)), c.tolerance);
        }
}

// The balance of the interface alone, for the zeroth order's waves incident from either side,
// in the block layout that the stack's relief step hands over: exact for a plane boundary, small
// for smooth reliefs, and far off for a sawtooth, whose corners the expansion cannot follow.
TEST(ProfileCoupling, InterfaceBalanceShowsWhereTheExpansionFails) {
    const auto error_of = [](const Incidence& s, Transfer& t) {
        Transfer b(s.n_orders);
        const int h = s.n_orders;
        const auto source = [h](int k) { return k < h ? 2 * k : 2 * (k - h) + 1; };
        for (int m = 0; m < 4; ++m)
            for (int c = 0; c < b.n; ++c)
                for (int r = 0; r < b.n; ++r) (*b.mats()[m])(r, c) = (*t.mats()[m])(source(r), source(c));
        CMatrix lu(b.n, b.n);
        std::vector<int> ipiv(static_cast<std::size_t>(b.n));
        return interface_balance_error(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(),
                                       s.kz1.data(), s.kz2.data(), s.k2_1, s.k2_2, s.n_orders, s.n_orders / 2, lu.ref(),
                                       ipiv.data());
    };
    const Incidence conical(12, 1.0, 0.6, 1.5, 1.0, 0.3, 0.7);
    Transfer flat = cosine(conical, 0.0, 0.0);
    EXPECT_LT(error_of(conical, flat), 1e-14);
    Transfer smooth = cosine(conical, 0.13, 0.04);
    const double smooth_error = error_of(conical, smooth);
    EXPECT_LT(smooth_error, 1e-11);
    // the wave of order 0 from medium 1 is among those checked
    for (int pol : {0, 1}) EXPECT_LE(std::abs(energy_defect(conical, smooth, pol)), smooth_error + 1e-15);
    const Incidence fine(30, 1.0, 0.6, 1.5, 1.0, 0.3, 0.7);
    Transfer saw = polyline(fine, {0.0, 0.75, 1.0}, {0.0, 0.13, 0.0});
    EXPECT_GT(error_of(fine, saw), 1e-6);
}

// Both sides count: with identical media the transfer of no interface is the identity; a
// transfer that doubles the waves leaving medium 1 upwards fails only for light from medium 1
// (error 3), one that halves what medium 2 sends down into medium 1 only for light from medium 2
// (error 0.75), and one that cannot be solved gives NaN.
TEST(ProfileCoupling, InterfaceBalanceAsksBothSides) {
    const Incidence s(3, 1.0, 0.6, 1.5, 1.5, 0.3, 0.7);
    const int n = 2 * s.n_orders;
    const auto error_of = [&](double w_plus, double v_minus) {
        Transfer t(s.n_orders);
        for (CMatrix* m : t.mats()) cmat_set_diag(n, m->ref(), 0.0);
        cmat_set_diag(n, t.w_plus.ref(), w_plus);
        cmat_set_diag(n, t.v_minus.ref(), v_minus);
        CMatrix lu(n, n);
        std::vector<int> ipiv(static_cast<std::size_t>(n));
        return interface_balance_error(t.w_plus.ref(), t.w_minus.ref(), t.v_plus.ref(), t.v_minus.ref(), s.kz1.data(),
                                       s.kz2.data(), s.k2_1, s.k2_2, s.n_orders, s.n_orders / 2, lu.ref(), ipiv.data());
    };
    EXPECT_LT(error_of(1.0, 1.0), 1e-15);
    EXPECT_NEAR(error_of(2.0, 1.0), 3.0, 1e-12);
    EXPECT_NEAR(error_of(1.0, 2.0), 0.75, 1e-12);
    EXPECT_TRUE(std::isnan(error_of(1.0, 0.0)));
}

// At normal incidence the zeroth order's TE direction is that of incidence at a vanishing polar
// angle in the azimuth phi, so the transfer joins on to its oblique neighbours.
TEST(ProfileCoupling, NormalIncidenceTakesItsBasisFromTheAzimuth) {
    for (double phi : {0.0, 0.5, 2.2, -1.3}) {
        SCOPED_TRACE(testing::Message() << "phi=" << phi);
        const Incidence normal(2, 1.0, 0.6, 1.5, 1.1, 0.0, phi);
        const Incidence oblique(2, 1.0, 0.6, 1.5, 1.1, 1e-8, phi);
        Transfer a = cosine(normal, 0.1, 0.05);
        Transfer b = cosine(oblique, 0.1, 0.05);
        ASSERT_TRUE(all_finite(a));
        EXPECT_LT(max_diff(a, b), 1e-6 * max_abs(a));
    }
}

// Where kz1(i) = +-kz2(j) exactly for i /= j, the coupling takes the limit of its neighbourhood
// (the diagonal case, equal media, is the identity below).
TEST(ProfileCoupling, EqualNormalComponentsGiveTheLimit) {
    struct Case {
        const char* name;
        bool points;
        int i, j;
        double sign;  // kz2(j) := sign kz1(i)
    };
    const Case cases[] = {{"equal, cosine", false, 0, 2, 1.0},     {"equal, cosine, n = -1", false, 2, 1, 1.0},
                          {"equal, polyline", true, 2, 1, 1.0},    {"opposite, cosine", false, 1, 2, -1.0},
                          {"opposite, polyline", true, 0, 2, -1.0}};
    std::vector<double> xs, ys;
    for (int k = 0; k <= 200; ++k) {
        xs.push_back(k / 200.0);
        ys.push_back(0.05 * std::cos(2.0 * pi * xs.back()) + 0.02 * std::sin(4.0 * pi * xs.back()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Incidence s(1, 1.0, 0.6, 1.5, 1.2, 0.3, 0.5);
        auto run = [&](double stretch) {
            s.kz2[c.j] = c.sign * s.kz1[c.i] * stretch;
            return c.points ? polyline(s, xs, ys) : cosine(s, 0.1, 0.05);
        };
        Transfer at = run(1.0);
        Transfer near = run(1.0 + 1e-7);
        ASSERT_TRUE(all_finite(at));
        EXPECT_LT(max_diff(at, near), 1e-5 * max_abs(at));
    }
}

// The same medium on both sides is no interface: w_plus = v_minus = I, w_minus = v_plus = 0. At
// normal incidence the mirror orders share their normal components, so off the diagonal too.
TEST(ProfileCoupling, IdenticalMediaTransferUnchanged) {
    for (double theta : {0.0, 0.3})
        for (bool points : {false, true}) {
            SCOPED_TRACE(testing::Message() << "theta=" << theta << " points=" << points);
            const Incidence s(2, 1.0, 0.6, cplx(1.5, 0.01), cplx(1.5, 0.01), theta, 0.4);
            Transfer t = points ? sampled_cosine(s, 0.1, 0.05, 101) : cosine(s, 0.1, 0.05);
            ASSERT_TRUE(all_finite(t));
            for (int c = 0; c < t.n; ++c)
                for (int r = 0; r < t.n; ++r) {
                    const double id = r == c ? 1.0 : 0.0;
                    EXPECT_LT(std::abs(t.w_plus(r, c) - id), 1e-13) << r << "," << c;
                    EXPECT_LT(std::abs(t.v_minus(r, c) - id), 1e-13) << r << "," << c;
                    EXPECT_LT(std::abs(t.w_minus(r, c)), 1e-13) << r << "," << c;
                    EXPECT_LT(std::abs(t.v_plus(r, c)), 1e-13) << r << "," << c;
                }
        }
}

}  // namespace
}  // namespace vexint
