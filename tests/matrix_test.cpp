// The central matrix type: its storage grows as a vector's does, with zeros, unless a caller
// asks by name for elements left as the memory holds them.
#include "solver/matrix.hpp"

#include <gtest/gtest.h>

#include <cstddef>

namespace vexint {
namespace {

const cplx stale(7.0, -3.0);

// Each resize first shrinks within the capacity, so that the regrown elements lie on memory
// that still holds the old values: only a value-initialising growth gives zeros there.
TEST(CMatrixResize, GrowthAfterShrinkingGivesZerosAndKeepsTheRest) {
    struct Case {
        int rows, cols, small_rows, small_cols;
    };
    const Case cases[] = {{3, 3, 2, 2}, {4, 2, 1, 1}, {2, 5, 2, 0}, {6, 6, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " via " << c.small_rows << "x" << c.small_cols);
        CMatrix m(c.rows, c.cols);
        m.data.assign(m.data.size(), stale);
        m.resize(c.small_rows, c.small_cols);
        const std::size_t kept = m.data.size();
        m.resize(c.rows, c.cols);
        ASSERT_EQ(m.data.size(), static_cast<std::size_t>(c.rows * c.cols));
        for (std::size_t k = 0; k < m.data.size(); ++k) EXPECT_EQ(m.data[k], k < kept ? stale : cplx(0.0)) << k;
    }
}

TEST(MatrixStore, NewElementsAreZeroAsInAVector) {
    MatrixStore s(5, stale);
    s.resize(2);
    s.resize(6);
    for (std::size_t k = 0; k < s.size(); ++k) EXPECT_EQ(s[k], k < 2 ? stale : cplx(0.0)) << k;
    const MatrixStore fresh(4);
    for (const cplx& z : fresh) EXPECT_EQ(z, cplx(0.0));
}

// The non-initialising forms change the shape and keep what stood before, like the others.
TEST(CMatrixResize, ForOverwriteKeepsShapeAndPrefix) {
    CMatrix m(2, 2);
    m.data.assign(4, stale);
    m.resize_for_overwrite(3, 5);
    EXPECT_EQ(m.rows, 3);
    EXPECT_EQ(m.cols, 5);
    ASSERT_EQ(m.data.size(), 15u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(m.data[k], stale);
    m.resize_for_overwrite(-1, 4);
    EXPECT_TRUE(m.data.empty());
}

}  // namespace
}  // namespace vexint
