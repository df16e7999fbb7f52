// Limits of a run: which media the recursion can carry, and the memory an order count needs.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "driver/run_limits.hpp"
#include "solver/matrix.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

TEST(UsableK2, FiniteAndNormalOnly) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        cplx k2;
        bool usable;
    } cases[] = {
        {{39.5, 0.0}, true},          {{-1e4, 2.0}, true},           {{0.0, 1e-300}, true},
        {{DBL_MIN, 0.0}, true},       {{0.0, 0.0}, false},           {{DBL_MIN / 4, 0.0}, false},
        {{DBL_MIN / 4, -DBL_MIN / 4}, false}, {{inf, 0.0}, false},   {{1.0, -inf}, false},
        {{nan, 1.0}, false},          {{DBL_MAX, DBL_MAX}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(usable_k2(c.k2), c.usable) << c.k2;
}

TEST(RunMemory, GrowsWithTheSquareAndTheSlantedPathNeedsMore) {
    // Eight 2N x 2N complex matrices are the least a run holds: 512 N^2 bytes.
    for (std::int64_t n : {1, 101, 4001}) {
        const double d = static_cast<double>(n);
        EXPECT_GE(run_memory_bytes(n, false), 512.0 * d * d) << n;
        EXPECT_GT(run_memory_bytes(n, true), run_memory_bytes(n, false)) << n;
    }
    // A 32-bit order count gives a finite estimate, not a wrapped one.
    EXPECT_GT(run_memory_bytes(4294967295LL, true), 1e21);
}

TEST(RunMemory, SmallCountsPassAndCountsBeyondTheMachineStop) {
    check_memory(0, true, 126);
    check_memory(-5, true, 126);
    check_memory(41, true, 126);
    ASSERT_GT(memory_limit_bytes(), 0.0);
    const auto [status, out] = stopped([] { check_memory(200001, false, 126); });
    EXPECT_EQ(status, 126);
    EXPECT_EQ(out.rfind("  Error: 200001 orders need ", 0), 0u) << out;
    EXPECT_NE(out.find(" GB of memory, "), std::string::npos) << out;
    EXPECT_EQ(stopped([] { check_memory(1000000, true, 209); }).first, 209);
}

TEST(CMatrixExtent, NegativeExtentsHoldNothing) {
    CMatrix a(-3, 4);
    EXPECT_TRUE(a.data.empty());
    a.resize(5, -1);
    EXPECT_TRUE(a.data.empty());
    a.resize(2, 3);
    EXPECT_EQ(a.data.size(), 6u);
}

}  // namespace
}  // namespace vexint
