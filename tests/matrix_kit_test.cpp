#include "solver/matrix_kit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/lapack.hpp"
#include "solver/uncalled/matrix_kit.hpp"
#include "tests/test_matrices.hpp"

namespace vexint {
namespace {

using testing::identity;
using testing::max_abs_diff;
using testing::test_matrix;

TEST(MatrixKit, InverseTimesOriginalIsIdentity) {
    const int n = 5;
    CMatrix a(n, n), orig(n, n), prod(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a(i, j) = cplx(std::sin(1.0 + i + 3 * j), std::cos(2.0 * i - j)) + (i == j ? 4.0 : 0.0);
    orig = a;
    int info = -1;
    cmat_inv(n, a.ref(), info);
    EXPECT_EQ(info, 0);
    cmat_mul(n, orig.ref(), a.ref(), prod.ref());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) EXPECT_LT(std::abs(prod(i, j) - (i == j ? 1.0 : 0.0)), 1e-13);
}

TEST(MatrixKit, SingularMatrixGivesIdentityAndPositiveInfo) {
    const int n = 3;
    CMatrix a(n, n);
    for (int j = 1; j < n; ++j)
        for (int i = 0; i < n; ++i) a(i, j) = cplx(i + 1.0, j);  // first column stays zero
    int info = 0;
    cmat_inv(n, a.ref(), info);
    EXPECT_GT(info, 0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) EXPECT_EQ(a(i, j), cplx(i == j ? 1.0 : 0.0, 0.0));
}

// Rows and columns given units by powers of 2, as a change of length unit gives them to the
// components of a field matrix. Units of the rows (the equations) leave the solution as it is to
// the last bit; with units of the columns too it stays at working precision.
TEST(MatrixKit, EquilibratedSolveDoesNotDependOnUnits) {
    const int n = 8, nrhs = 3;
    const CMatrix a0 = test_matrix(n, 0.3, 1.5);
    CMatrix b0(n, nrhs);
    for (int j = 0; j < nrhs; ++j)
        for (int i = 0; i < n; ++i) b0(i, j) = cplx(std::cos(0.5 * i + j), std::sin(1.1 * i - 2.0 * j));
    std::vector<int> ipiv(n);
    CMatrix a = a0, x0 = b0;
    ASSERT_EQ(solve_equilibrated(n, nrhs, a.ref(), ipiv.data(), x0.ref()), 0);
    for (int j = 0; j < nrhs; ++j)
        for (int i = 0; i < n; ++i) {
            cplx ax(0.0, 0.0);
            for (int k = 0; k < n; ++k) ax += a0(i, k) * x0(k, j);
            EXPECT_LT(std::abs(ax - b0(i, j)), 1e-13);
        }
    // Exponents of the units; "wave number" as field components carry k^0 to k^3, k = 2^+-20.
    struct Units {
        const char* what;
        int row[n], col[n];
        bool exact;
    } const cases[] = {
        {"rows, wave number 2^20", {0, 0, 0, 0, 20, 20, 20, 20}, {}, true},
        {"rows, each its own", {3, -7, 11, 0, -30, 25, 1, -2}, {}, true},
        {"wave number 2^20", {0, 0, 0, 0, 20, 20, 20, 20}, {20, 20, 40, 40, 0, 0, 60, 60}, false},
        {"wave number 2^-20", {0, 0, 0, 0, -20, -20, -20, -20}, {-20, -20, -40, -40, 0, 0, -60, -60}, false},
        {"rows and columns, each its own", {3, -7, 11, 0, -30, 25, 1, -2}, {-5, 9, 0, 17, -12, 4, -28, 30}, false},
    };
    for (const Units& u : cases) {
        CMatrix a1(n, n), b1(n, nrhs);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) a1(i, j) = std::ldexp(1.0, u.row[i] + u.col[j]) * a0(i, j);
        for (int j = 0; j < nrhs; ++j)
            for (int i = 0; i < n; ++i) b1(i, j) = std::ldexp(1.0, u.row[i]) * b0(i, j);
        ASSERT_EQ(solve_equilibrated(n, nrhs, a1.ref(), ipiv.data(), b1.ref()), 0) << u.what;
        for (int j = 0; j < nrhs; ++j)
            for (int i = 0; i < n; ++i) {
                const cplx x = std::ldexp(1.0, u.col[i]) * b1(i, j);
                if (u.exact)
                    EXPECT_EQ(x, x0(i, j)) << u.what;
                else
                    EXPECT_LT(std::abs(x - x0(i, j)), 1e-13 * std::abs(x0(i, j))) << u.what;
            }
    }
}

// A singular matrix solves nothing: the right-hand sides come back as they were given.
TEST(MatrixKit, EquilibratedSolveOfASingularMatrixKeepsTheRightHandSides) {
    const int n = 4;
    CMatrix a = test_matrix(n, 1.7), b(n, 2);
    for (int i = 0; i < n; ++i) {
        a(i, 2) = 0.0;
        a(i, 0) *= 0x1p30;
        b(i, 0) = cplx(0.1 + i, -0.3 * i);
        b(i, 1) = cplx(1e10 * i, 3.0);
    }
    const CMatrix b_given = b;
    std::vector<int> ipiv(n);
    EXPECT_GT(solve_equilibrated(n, 2, a.ref(), ipiv.data(), b.ref()), 0);
    EXPECT_EQ(max_abs_diff(b, b_given), 0.0);
    EXPECT_EQ(solve_equilibrated(0, 2, a.ref(), ipiv.data(), b.ref()), 0);
}

TEST(MatrixKit, ScalarInverseAndEmptyMatrix) {
    CMatrix a(1, 1);
    a(0, 0) = cplx(3.0, 4.0);
    int info = -1;
    cmat_inv(1, a.ref(), info);
    EXPECT_EQ(info, 0);
    EXPECT_NEAR(std::abs(a(0, 0) - cplx(0.12, -0.16)), 0.0, 1e-16);
    CMatrix empty;
    info = -1;
    cmat_inv(0, empty.ref(), info);  // no LAPACK parameter complaint, nothing written
    EXPECT_EQ(info, 0);
}

// The link steps invert through cmat_inv_into; it must give cmat_inv's numbers exactly.
TEST(MatrixKit, InverseIntoCallerStorageMatchesInverse) {
    const int n = 6;
    CMatrix a = test_matrix(n, 0.4, 1.5), b = a, inv(n, n);
    std::vector<int> ipiv(n);
    int info = -1;
    cmat_inv(n, a.ref(), info);
    EXPECT_EQ(cmat_inv_into(n, b.ref(), inv.ref(), ipiv.data()), 0);
    EXPECT_EQ(max_abs_diff(a, inv), 0.0);
}

TEST(MatrixKit, PlainProductAgreesWithBlas) {
    for (int n : {1, 2, 7, 16}) {
        CMatrix a = test_matrix(n, 0.1), b = test_matrix(n, 2.3), c(n, n), ref(n, n);
        cmat_mul(n, a.ref(), b.ref(), c.ref());
        zgemm('N', 'N', n, n, n, 1.0, a.ref(), b.ref(), 0.0, ref.ref());
        EXPECT_LT(max_abs_diff(c, ref), 1e-13 * n) << "n = " << n;
    }
}

TEST(MatrixKit, WeightedSumInverse) {
    const int n = 4;
    CMatrix A = test_matrix(n, 0.5, 3.0), B = test_matrix(n, 1.7, 3.0), M(n, n), prod(n, n);
    struct Case {
        double a, b;
    };
    for (const Case& c : {Case{0.0, 2.0}, Case{1.0, 0.0}, Case{-1.5, 0.5}, Case{1.5, -0.5}}) {
        weighted_sum_inverse(n, c.a, c.b, A.ref(), B.ref(), M.ref());
        CMatrix sum(n, n);
        cmat_lincomb(n, c.a * c.a, c.b * c.b, A.ref(), B.ref(), sum.ref());
        cmat_mul(n, sum.ref(), M.ref(), prod.ref());
        EXPECT_LT(max_abs_diff(prod, identity(n)), 1e-13) << c.a << " " << c.b;
    }
    // Both weights zero: a singular sum, the identity comes back.
    weighted_sum_inverse(n, 0.0, 0.0, A.ref(), B.ref(), M.ref());
    EXPECT_EQ(max_abs_diff(M, identity(n)), 0.0);
}

TEST(MatrixKit, SetDiagonalWritesEveryElement) {
    const int n = 3;
    CMatrix a = test_matrix(n, 0.9);
    cmat_set_diag(n, a.ref(), cplx(0.0, 0.0));
    EXPECT_EQ(max_abs_diff(a, CMatrix(n, n)), 0.0);
    cmat_set_diag(n, a.ref(), cplx(2.0, -1.0));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) EXPECT_EQ(a(i, j), i == j ? cplx(2.0, -1.0) : cplx(0.0, 0.0));
}

TEST(MatrixKit, TwoByTwoProductMayOverwriteAFactor) {
    const cplx a[4] = {{1, 2}, {-3, 0.5}, {0, 1}, {2, -2}};
    const cplx b[4] = {{0.5, 0}, {1, 1}, {-1, 3}, {4, 0}};
    // (A B)(i,j) by hand from the column-major layout.
    cplx ref[4];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) ref[i + 2 * j] = a[i] * b[2 * j] + a[i + 2] * b[1 + 2 * j];
    cplx c[4];
    c2x2_mul(a, b, c);
    cplx ca[4] = {a[0], a[1], a[2], a[3]};
    c2x2_mul(ca, b, ca);
    cplx cb[4] = {b[0], b[1], b[2], b[3]};
    c2x2_mul(a, cb, cb);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c[k], ref[k]);
        EXPECT_EQ(ca[k], ref[k]);
        EXPECT_EQ(cb[k], ref[k]);
    }
}

TEST(MatrixKit, ElementwiseOperations) {
    const int n = 3;
    const CMatrix a = test_matrix(n, 0.2), b = test_matrix(n, 1.1);
    CMatrix out(n, n);
    CMatrix a_ = a, b_ = b;
    const cplx shift(0.5, -2.0);

    // cmat_shift: A + aI, -(A + aI); with a = 0 and the selector set, -A.
    cmat_shift(false, n, shift, a_.ref(), out.ref());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) EXPECT_EQ(out(i, j), a(i, j) + (i == j ? shift : 0.0));
    cmat_shift(true, n, shift, a_.ref(), out.ref());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) EXPECT_EQ(out(i, j), -(a(i, j) + (i == j ? shift : 0.0)));
    cmat_shift(true, n, 0.0, a_.ref(), out.ref());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) EXPECT_EQ(out(i, j), -a(i, j));

    // cmat_add_sub: the selector false gives A - B, not B - A.
    cmat_add_sub(false, n, a_.ref(), b_.ref(), out.ref());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) EXPECT_EQ(out(i, j), a(i, j) - b(i, j));
    cmat_add_sub(true, n, a_.ref(), b_.ref(), out.ref());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) EXPECT_EQ(out(i, j), a(i, j) + b(i, j));

    // Unsquared weights, in-place scaling and negation, row scaling in place.
    cmat_lincomb(n, 2.0, -3.0, a_.ref(), b_.ref(), out.ref());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) EXPECT_EQ(out(i, j), 2.0 * a(i, j) - 3.0 * b(i, j));
    CMatrix s = a;
    cmat_scale(n, s.ref(), -0.25);
    cmat_neg(n, s.ref());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) EXPECT_EQ(s(i, j), 0.25 * a(i, j));
    const cplx d[n] = {{1, 1}, {0, -2}, {3, 0}};
    s = a;
    diag_mul_cmat(n, d, s.ref(), s.ref());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) EXPECT_EQ(s(i, j), d[i] * a(i, j));

    cmat_copy(n, out.ref(), b_.ref());
    EXPECT_EQ(max_abs_diff(out, b), 0.0);
    CMatrix z = a, id = a;
    zero_identity(n, z.ref(), id.ref());
    EXPECT_EQ(max_abs_diff(z, CMatrix(n, n)), 0.0);
    EXPECT_EQ(max_abs_diff(id, identity(n)), 0.0);

    cplx v[2] = {{1, 2}, {3, 4}}, w[2];
    cvec_copy(2, w, v);
    EXPECT_EQ(w[1], cplx(3, 4));
    swap_complex(v[0], v[1]);
    EXPECT_EQ(v[0], cplx(3, 4));
    EXPECT_EQ(v[1], cplx(1, 2));
    noop_stub();
    noop_routine();
}

// Negation is a subtraction from zero: a zero part becomes +0, which later square roots see.
TEST(MatrixKit, NegationLeavesNoNegativeZero) {
    CMatrix a(1, 1);
    a(0, 0) = cplx(0.0, 5.0);
    cmat_neg(1, a.ref());
    EXPECT_FALSE(std::signbit(a(0, 0).real()));
    cmat_shift(true, 1, cplx(0.0, 0.0), a.ref(), a.ref());
    EXPECT_FALSE(std::signbit(a(0, 0).real()));
}

TEST(MatrixKit, FrobeniusNormInSinglePrecision) {
    CMatrix id = identity(2);
    EXPECT_EQ(cmat_frob_norm(2, id.ref()), std::sqrt(2.0f));
    EXPECT_EQ(cmat_frob_norm(0, id.ref()), 0.0f);
    // Terms 1, 1, 2^24, 1 in row order: the float sum reaches 2^24 + 2 and the last 1 rounds it
    // to 2^24 + 4 (ties to even); a double sum would hold 2^24 + 3, and column order would lose
    // both later ones against 2^24.
    CMatrix a(2, 2);
    a(0, 0) = 1.0;
    a(0, 1) = cplx(0.0, 1.0);
    a(1, 0) = 4096.0;
    a(1, 1) = 1.0;
    EXPECT_EQ(cmat_frob_norm(2, a.ref()), std::sqrt(16777220.0f));
}

}  // namespace
}  // namespace vexint
