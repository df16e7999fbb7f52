#include "driver/materials.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vexint {
namespace {

struct FormulaCase {
    const char* what;
    int model;
    std::array<double, 5> coef;
    double lambda;
    double n;
    double k;
    double tol;
};

// Values worked by hand from the coefficients.
const FormulaCase formula_cases[] = {
    // (lambda - D) = 0 gives x = 0, u = 0.
    {"formula 2 at lambda = D", 2, {1.5, 2.0, 4.0, 0.55, 0}, 0.55, 1.5, 0.0, 0.0},
    // n^2 terms: 1.45 + 0.01 / 0.25 + 0.0001 / 0.0625.
    {"Cauchy", 3, {1.45, 0.01, 0.0001, 0, 0}, 0.5, 1.4916, 0.0, 1e-15},
    {"Cauchy with B = C = 0", 3, {1.7, 0.0, 0.0, 0, 0}, 0.63, 1.7, 0.0, 0.0},
    // B = 0: n = sqrt(1 + A); k = C / (D n L + E / L + 1 / L^3) = 0.23 / (1.5 + 2 + 8).
    {"formula 6, no pole", 6, {1.25, 0.0, 0.23, 2.0, 1.0}, 0.5, 1.5, 0.02, 1e-15},
    // 1 + B / L^2 = 0.75, n = sqrt(1 + 4); k = 0.8 / 8.
    {"formula 6 with pole", 6, {3.0, -0.0625, 0.8, 0.0, 0.0}, 0.5, std::sqrt(5.0), 0.1, 1e-15},
};

TEST(DispersionFormulas, MatchHandValues) {
    for (const auto& c : formula_cases) {
        const auto idx = dispersion_index(c.model, c.coef, c.lambda);
        ASSERT_TRUE(idx.has_value()) << c.what;
        EXPECT_NEAR(idx->real(), c.n, c.tol) << c.what;
        EXPECT_NEAR(idx->imag(), c.k, c.tol) << c.what;
    }
}

TEST(DispersionFormulas, ShiftedPoleUsesSinglePrecisionFactor) {
    // x = 400 * 0.001 would give u = 0.2 and n = 0.2 (4 * 0.2 + 2) + 1.5 = 2.06 exactly; the
    // single-precision 0.001 is larger by 4.75e-11, so x grows by 1.9e-8, u by 1.9e-8 / 2.0^2
    // and n by (2 C u + B) du = 3.6 * 4.75e-9.
    const auto idx = dispersion_index(2, {1.5, 2.0, 4.0, -399.5, 0}, 0.5);
    ASSERT_TRUE(idx.has_value());
    EXPECT_NEAR(idx->real() - 2.06, 3.6 * 1.9e-8 / 4.0, 1e-11);
    EXPECT_EQ(idx->imag(), 0.0);
}

TEST(DispersionFormulas, DrudeIndexSquaresToPermittivity) {
    // eps' = A - C^2 L^2 / (B^2 (L^2 + C^2)), eps'' = C L^3 / (B^2 (L^2 + C^2)).
    const double a = 1.0, b = 2.0, c = 3.0;
    for (double l : {0.25, 0.5, 1.0, 3.0}) {
        const double den = b * b * (l * l + c * c);
        const double eps_re = a - c * c * l * l / den;
        const double eps_im = c * l * l * l / den;
        const auto idx = dispersion_index(4, {a, b, c, 0, 0}, l);
        ASSERT_TRUE(idx.has_value());
        EXPECT_GE(idx->real(), 0.0);
        EXPECT_GE(idx->imag(), 0.0);
        const cplx sq = *idx * *idx;
        EXPECT_NEAR(sq.real(), eps_re, 1e-14) << l;
        // k comes from m - eps', which cancels when eps'' is small: relative accuracy only.
        EXPECT_NEAR(sq.imag(), eps_im, 1e-10 * eps_im) << l;
    }
}

TEST(DispersionFormulas, NoIndexFromModelFiveOrDirectTypes) {
    for (int model : {5, 0, 1, 7, -3})
        EXPECT_FALSE(dispersion_index(model, {1, 2, 3, 4, 5}, 0.5).has_value()) << model;
}

TEST(TableInterpolation, MidpointIsMeanOfRows) {
    const cplx i0(1.4, 0.02), i1(1.6, 0.06);
    const cplx mid = interpolate_rows(0.55, 0.5, i0, 0.6, i1);
    EXPECT_NEAR(mid.real(), 1.5, 4e-16);
    EXPECT_NEAR(mid.imag(), 0.04, 4e-17);
    // A quarter of the way.
    const cplx q = interpolate_rows(0.525, 0.5, i0, 0.6, i1);
    EXPECT_NEAR(q.real(), 1.45, 1e-15);
    EXPECT_NEAR(q.imag(), 0.03, 1e-16);
}

}  // namespace
}  // namespace vexint
