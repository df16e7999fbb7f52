#include "solver/kinematics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "solver/wave_scale.hpp"
#include "solver/constants.hpp"
#include "solver/uncalled/kinematics.hpp"

namespace vexint {
namespace {

TEST(Kinematics, OrderWavevectorsFollowTheGratingEquation) {
    struct Case {
        int iomin, n;
        double kg, kx0, ky;
    };
    const Case cases[] = {{0, 1, 6.0, 0.75, 0.0}, {-2, 5, 6.283185307179586, -0.3, 1.25}, {3, 2, 1.0, 0.0, -2.0}};
    for (const Case& c : cases) {
        std::vector<double> kx(c.n), kt2(c.n);
        std::vector<int> idx(c.n, -7);
        order_wavevectors(c.iomin, c.n, c.kg, c.kx0, c.ky, kx.data(), idx.data(), kt2.data());
        for (int i = 0; i < c.n; ++i) {
            const double expect = c.kx0 + (c.iomin + i) * c.kg;
            EXPECT_EQ(idx[i], i);
            EXPECT_NEAR(kx[i], expect, 1e-15 * (1 + std::abs(expect)));
            EXPECT_NEAR(kt2[i], expect * expect + c.ky * c.ky, 1e-14 * (1 + kt2[i]));
        }
    }
}

// Normal component of one order: d = k2 - kt2 (kt2 = 0 here, so d = k2 exactly).
TEST(Kinematics, NormalComponentBranchAndGrazingGuard) {
    struct Case {
        const char* what;
        cplx d;
        bool sign_rule;
        cplx kz;
    };
    const Case cases[] = {
        {"propagating, lossless", {16.0, 0.0}, true, {4.0, 0.0}},
        {"evanescent, lossless (+0): decays into +i", {-16.0, 0.0}, true, {0.0, 4.0}},
        {"evanescent, -0 imaginary, turned by the rule", {-16.0, -0.0}, true, {0.0, 4.0}},
        {"evanescent, -0 imaginary, no rule", {-16.0, -0.0}, false, {0.0, -4.0}},
        {"absorbing", {3.0, 4.0}, true, {2.0, 1.0}},
        {"gain, Re + Im still >= 0", {3.0, -4.0}, true, {2.0, -1.0}},
        {"gain, Re + Im < 0: negated", {-3.0, -4.0}, true, {-1.0, 2.0}},
        {"gain, Re + Im < 0, no rule", {-3.0, -4.0}, false, {1.0, -2.0}},
        {"grazing: exact zero", {0.0, 0.0}, true, {1e-4, 0.0}},
        {"grazing: small negative real part", {-5e-9, 0.0}, true, {1e-4, 0.0}},
        {"grazing: small imaginary part kept", {0.0, 3e-9}, true, std::sqrt(cplx(1e-8, 3e-9))},
        {"just outside the guard (imaginary)", {0.0, 2e-8}, true, {1e-4, 1e-4}},
        {"just outside the guard (real)", {-1e-8, 0.0}, true, {0.0, 1e-4}},
    };
    const int idx = 0;
    const double kt2 = 0.0;
    for (const Case& c : cases) {
        cplx kz;
        order_kz(1, c.sign_rule, c.d, &idx, &kt2, &kz, unit_k0);
        EXPECT_NEAR(kz.real(), c.kz.real(), 1e-15 * std::abs(c.kz)) << c.what;
        EXPECT_NEAR(kz.imag(), c.kz.imag(), 1e-15 * std::abs(c.kz)) << c.what;
        // A negation by the rule is a subtraction from zero: no -0 real part appears.
        if (c.kz.real() == 0.0) {
            EXPECT_FALSE(std::signbit(kz.real())) << c.what;
        }
    }
}

// The guard's band and the lifted kz are fractions of k0^2 and k0: the table above, in a length
// unit s times larger (k2 and kt2 divided by s^2, k0 by s), gives kz / s. Scales by powers of 2
// keep the band edges exact.
TEST(Kinematics, GrazingGuardFollowsTheLengthUnit) {
    struct Case {
        const char* what;
        cplx d;
        cplx kz;  // at k0 = 2 pi
    };
    const Case cases[] = {
        {"exact zero", {0.0, 0.0}, {1e-4, 0.0}},
        {"small negative real part", {-5e-9, 0.0}, {1e-4, 0.0}},
        {"small imaginary part kept", {0.0, 3e-9}, std::sqrt(cplx(1e-8, 3e-9))},
        {"just outside the guard (imaginary)", {0.0, 2e-8}, {1e-4, 1e-4}},
        {"just outside the guard (real)", {-1e-8, 0.0}, {0.0, 1e-4}},
        {"evanescent", {-4e-8, 0.0}, {0.0, 2e-4}},
    };
    const int idx = 0;
    const double kt2 = 0.0;
    for (const double s : {0x1p-20, 0x1p-8, 0.5, 4.0, 0x1p10, 0x1p20})
        for (const Case& c : cases) {
            cplx kz;
            order_kz(1, true, c.d / (s * s), &idx, &kt2, &kz, unit_k0 / s);
            EXPECT_NEAR(kz.real() * s, c.kz.real(), 1e-15 * std::abs(c.kz)) << c.what << ", s " << s;
            EXPECT_NEAR(kz.imag() * s, c.kz.imag(), 1e-15 * std::abs(c.kz)) << c.what << ", s " << s;
        }
}

// Orders +-1 of a grating whose period is 1.0000167 wavelengths are evanescent in every length
// unit; an absolute band of 1e-8 took them for grazing at a wavelength of 600 units.
TEST(Kinematics, EvanescentOrderNearGrazingStaysEvanescent) {
    for (const double lambda : {0.6, 1.0, 600.0, 6e4}) {
        const double perd = lambda * 599.99 / 600.0;
        const double k0 = unit_k0 / lambda;
        double kx[3], kt2[3];
        int idx[3];
        order_wavevectors(-1, 3, unit_k0 / perd, 0.0, 0.0, kx, idx, kt2);
        cplx kz[3];
        order_kz(3, true, cplx(k0 * k0, 0.0), idx, kt2, kz, k0);
        for (const int i : {0, 2}) {
            EXPECT_EQ(kz[i].real(), 0.0) << "lambda " << lambda;
            EXPECT_NEAR(kz[i].imag() / k0, std::sqrt((600.0 / 599.99) * (600.0 / 599.99) - 1.0), 1e-9)
                << "lambda " << lambda;
        }
    }
}

TEST(Kinematics, NormalComponentReadsKt2ThroughTheIndex) {
    const double kt2[] = {1.0, 9.0, 25.0};
    const int idx[] = {2, 0, 1};
    cplx kz[3];
    order_kz(3, true, cplx(25.0, 0.0), idx, kt2, kz, unit_k0);
    EXPECT_NEAR(kz[0].real(), 1e-4, 1e-18);  // grazing order
    EXPECT_DOUBLE_EQ(kz[1].real(), std::sqrt(24.0));
    EXPECT_DOUBLE_EQ(kz[2].real(), 4.0);
}

// Orders -2..2, kx = order - 0.3: kt2 = 5.29, 1.69, 0.09, 0.49, 2.89.
TEST(Kinematics, PropagatingOrdersCountedAndMarked) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int n = 5;
    std::vector<double> kx(n), kt2(n);
    std::vector<int> idx(n);
    order_wavevectors(-2, n, 1.0, -0.3, 0.0, kx.data(), idx.data(), kt2.data());
    struct Case {
        const char* what;
        double k2_re;
        int mask[5];
    };
    const Case cases[] = {
        {"orders -1..2 propagate", 3.0, {0, 1, 1, 1, 1}},
        {"only the zeroth", 0.1, {0, 0, 1, 0, 0}},
        {"exact zero difference counts", kt2[4], {0, 1, 1, 1, 1}},
        {"none propagates", 0.05, {0, 0, 0, 0, 0}},
        {"NaN counts nowhere", nan, {0, 0, 0, 0, 0}},
        {"all", 100.0, {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        int expect_count = 0, expect_first = 99;
        for (int i = n - 1; i >= 0; --i)
            if (c.mask[i]) ++expect_count, expect_first = i;
        int n_prop = -1, first = 99;
        count_propagating(n, c.k2_re, kt2.data(), idx.data(), n_prop, first);
        EXPECT_EQ(n_prop, expect_count) << c.what;
        EXPECT_EQ(first, expect_first) << c.what;  // kept at 99 when nothing propagates
        int count = -1, mask[n] = {7, 7, 7, 7, 7};
        mark_propagating(n, c.k2_re, kt2.data(), idx.data(), count, mask);
        EXPECT_EQ(count, expect_count) << c.what;
        for (int i = 0; i < n; ++i) EXPECT_EQ(mask[i], c.mask[i]) << c.what << " order " << i - 2;
    }
    int n_prop = -1, first = 42;
    count_propagating(0, 3.0, kt2.data(), idx.data(), n_prop, first);
    EXPECT_EQ(n_prop, 0);
    EXPECT_EQ(first, 42);
    int count = -1;
    mark_propagating(0, 3.0, kt2.data(), idx.data(), count, nullptr);
    EXPECT_EQ(count, 0);
}

// A propagating order's wave vector (x, kz) has length sqrt(k2); projected on an axis turned
// towards it by atan(x/kz) it gives that length, and on the normal (angle 0) it gives kz.
TEST(Kinematics, RotatedNormalComponentIsAProjection) {
    const double kt2[] = {9.0, 0.0};
    const double x[] = {3.0, 0.0};
    const int idx[] = {0, 1};
    const cplx k2(25.0, 0.0);
    cplx res[2];
    order_kz_rotated(2, true, k2, idx, kt2, x, res, 0.0, unit_k0);
    EXPECT_DOUBLE_EQ(res[0].real(), 4.0);
    EXPECT_DOUBLE_EQ(res[1].real(), 5.0);
    const double along = degrees(std::atan2(3.0, 4.0));
    order_kz_rotated(2, true, k2, idx, kt2, x, res, along, unit_k0);
    EXPECT_NEAR(res[0].real(), 5.0, 1e-14);
    EXPECT_NEAR(res[0].imag(), 0.0, 1e-14);
    // An evanescent order: the tangential part goes to the real part only.
    const double kt2e[] = {36.0};
    const double xe[] = {6.0};
    order_kz_rotated(1, true, k2, idx, kt2e, xe, res, 30.0, unit_k0);
    EXPECT_NEAR(res[0].real(), 0.5 * 6.0, 1e-14);
    EXPECT_NEAR(res[0].imag(), std::cos(pi / 6) * std::sqrt(11.0), 1e-14);
}

TEST(Kinematics, SignedSquareRootTakesItsSignFromTheFactor) {
    struct Case {
        cplx z;
        double s;
        cplx root;
    };
    const Case cases[] = {
        {{-4.0, 0.0}, -1.0, {0.0, -2.0}},
        {{3.0, 4.0}, 1.0, {2.0, 1.0}},
        {{3.0, 4.0}, -1.0, {2.0, -1.0}},  // Im z > 0, yet the root's imaginary part is negative
        {{3.0, -4.0}, 1.0, {2.0, 1.0}},
        {{9.0, 0.0}, 1.0, {3.0, 0.0}},
    };
    for (const Case& c : cases) {
        cplx r;
        csqrt_signed(r, c.z, c.s);
        EXPECT_NEAR(r.real(), c.root.real(), 1e-15);
        EXPECT_NEAR(r.imag(), c.root.imag(), 1e-15);
    }
}

}  // namespace
}  // namespace vexint
