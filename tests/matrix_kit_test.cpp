#include "solver/matrix_kit.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vexint {
namespace {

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

}  // namespace
}  // namespace vexint
