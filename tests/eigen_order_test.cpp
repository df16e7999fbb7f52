#include "solver/eigen_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "solver/uncalled/eigen_order.hpp"

namespace vexint {
namespace {

using cv = std::vector<cplx>;
const cplx I(0.0, 1.0);

// Column j carries its original index in every element (row i holds (j, i)), so where a column
// went and whether it travelled with its eigenvalue can be read back exactly.
CMatrix marked_columns(int n) {
    CMatrix v(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) v(i, j) = cplx(j, i);
    return v;
}

// Original index of the column now at position j, after checking the column is intact.
int origin_of_column(const CMatrix& v, int j) {
    const int from = static_cast<int>(v(0, j).real());
    for (int i = 0; i < v.rows; ++i) EXPECT_EQ(v(i, j), cplx(from, i)) << "column " << j << " row " << i;
    return from;
}

// Runs an ordering on (w, marked columns) and returns the original index now at each position,
// checking that every eigenvalue still stands beside its own column.
template <class Order>
std::vector<int> apply_order(const cv& w_in, Order order) {
    const int n = static_cast<int>(w_in.size());
    cv w = w_in;
    CMatrix v = marked_columns(n);
    order(n, w.data(), v.ref());
    std::vector<int> from(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        from[static_cast<std::size_t>(j)] = origin_of_column(v, j);
        const cplx expected = w_in[static_cast<std::size_t>(from[static_cast<std::size_t>(j)])];
        if (std::isnan(expected.imag()))
            EXPECT_TRUE(std::isnan(w[static_cast<std::size_t>(j)].imag()));
        else
            EXPECT_EQ(w[static_cast<std::size_t>(j)], expected) << "position " << j;
    }
    return from;
}

std::vector<int> sorted_eigen(const cv& w) {
    return apply_order(w, [](int n, cplx* x, MatRef v) { sort_eigen(n, x, v); });
}

struct SortCase {
    std::string name;
    cv w;
    std::vector<int> expected;  // original index at each position
};

TEST(SortEigen, WorkedOrderings) {
    const SortCase cases[] = {
        // Pairing gives (5-2i, 0.1-i, -2, -1 | 0.2+2i, 5.1+i, 2, 1); |5 - 0.2| > |0.1 - 0.2| swaps 1 and 2.
        {"mixed groups, exchange", {5.0 - 2.0 * I, 0.1 - I, 0.2 + 2.0 * I, 5.1 + I, 1, -1, 2, -2}, {1, 0, 7, 5, 2, 3, 6, 4}},
        // Absorbing layer: nr = 0, split by imaginary part only, no exchange despite |5 - 0.2| > |0.1 - 0.2|.
        {"no real group",
         {5.0 - 2.0 * I, 0.1 - I, 0.2 + 2.0 * I, 5.1 + I, 1.0 + 0.001 * I, -1.0 - 0.001 * I, 2.0 + 0.002 * I,
          -2.0 - 0.002 * I},
         {0, 1, 7, 5, 2, 3, 6, 4}},
        // |Im w| exactly 1e-10 is real: (-3, 1 | 4, 2) by real part.
        {"threshold is real", {1.0 + 1e-10 * I, 2, -3, 4.0 - 1e-10 * I}, {2, 0, 3, 1}},
        // Just above it the two are complex: C = (4-2e-10i, 1+2e-10i), R = (-3, 2); d1 = 3 < d2 = 4.
        {"above threshold is complex", {1.0 + 2e-10 * I, 2, -3, 4.0 - 2e-10 * I}, {3, 2, 0, 1}},
        // Equal Im keeps the solver's order; equal Re comes out reversed (5 at 5 before 5 at 4).
        {"equal keys", {4.0 - I, 2.0 - I, 3.0 + I, 4.0 + I, 5, 5, 7, 7}, {0, 1, 5, 4, 3, 2, 6, 7}},
        // nc = 2, nr = 6 (H = 1): position 0 (complex) against the smallest real, mirror at 4.
        {"one complex pair, exchange", {0.5 - I, 10.0 + I, 1, 2, 3, 4, 5, 6}, {2, 0, 3, 4, 1, 7, 6, 5}},
        {"one complex pair, kept", {10.0 - I, 10.0 + I, 1, 2, 3, 4, 5, 6}, {0, 2, 3, 4, 1, 7, 6, 5}},
        {"empty", {}, {}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted_eigen(c.w), c.expected);
    }
}

// Odd group sizes: the unmirrored middle members close the halves instead of being lost.
TEST(SortEigen, OddGroupsKeepEveryEigenpair) {
    const SortCase cases[] = {
        // nc = 1, nr = 3: the complex middle (Im > 0) goes backward, the real middle forward.
        {"nc 1, nr 3", {1.0 + I, 3, 1, 2}, {2, 3, 1, 0}},
        // nc = 3, nr = 1: complex middle Im 0.5 > 0 goes last; then |1 - 5| > |2 - 5| exchanges.
        {"nc 3, nr 1", {1.0 - 2.0 * I, 3.0 + 0.5 * I, 2, 5.0 + 2.0 * I}, {2, 0, 3, 1}},
        // A complex middle with Im < 0 goes forward, the real one backward.
        {"complex middle forward", {1.0 - 0.5 * I, 3, 1, 2}, {2, 0, 1, 3}},
        // Odd m: the lone middle takes the extra last position.
        {"odd m, real", {3, 1, 2}, {1, 0, 2}},
        // Odd m, H = 1 = m/2: the exchange would cross into the backward half and is not made.
        {"odd m, no crossing exchange", {5.0 - I, 0.1 + I, 0}, {0, 1, 2}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted_eigen(c.w), c.expected);
    }
}

// Whatever the spectrum (odd groups, non-finite values), the result is a permutation.
TEST(SortEigen, AlwaysAPermutation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int m = 1; m <= 13; ++m) {
        for (int pattern = 0; pattern < 4; ++pattern) {
            cv w;
            for (int i = 0; i < m; ++i) {
                const double re = std::sin(3.1 * i + pattern);
                const double im = ((i * 7 + pattern) % 3 == 0) ? 0.0 : std::cos(1.7 * i - pattern);
                w.push_back(cplx(re, im));
            }
            if (pattern == 3) w[static_cast<std::size_t>(m / 2)] = cplx(1.0, nan);
            SCOPED_TRACE("m = " + std::to_string(m) + ", pattern " + std::to_string(pattern));
            std::vector<int> from = sorted_eigen(w);
            std::sort(from.begin(), from.end());
            for (int i = 0; i < m; ++i) EXPECT_EQ(from[static_cast<std::size_t>(i)], i);
        }
    }
}

TEST(PermEigen, GathersEigenvaluesAndColumns) {
    const std::vector<int> perm = {2, 0, 3, 1};
    const cv w_in = {10, 11, 12, 13};
    const std::vector<int> from =
        apply_order(w_in, [&](int n, cplx* x, MatRef v) { perm_eigen(n, x, v, perm.data()); });
    EXPECT_EQ(from, perm);
}

TEST(SortKeys, StableAscending) {
    const std::vector<double> keys = {3, -1, 2, -1, 3, 0};
    std::vector<double> sorted(keys.size());
    std::vector<int> pos(keys.size());
    sort_keys(6, keys.data(), sorted.data(), pos.data());
    EXPECT_EQ(sorted, (std::vector<double>{-1, -1, 0, 2, 3, 3}));
    EXPECT_EQ(pos, (std::vector<int>{1, 3, 5, 2, 0, 4}));
}

TEST(PairEigen, InconsistentGroupSizesChangeNothing) {
    const cv w_in = {1, 2, 3, 4};
    const std::vector<int> identity = {0, 1, 2, 3};
    for (const auto& [nc, nr] : {std::pair{2, 3}, std::pair{-1, 5}, std::pair{5, -1}}) {
        const std::vector<int> from =
            apply_order(w_in, [&](int n, cplx* x, MatRef v) { pair_eigen(n, nc, nr, x, v); });
        EXPECT_EQ(from, identity);
    }
}

TEST(FurtherOrderings, WorkedExamples) {
    // sort_eigen_imag on imaginary parts (3, -1, 2, -2, 0, 1, -3, 0): (-3, -2, -1, 0, 3, 2, 1, 0);
    // the two zeros keep their order.
    const cv imag_in = {0.0 + 3.0 * I, 1.0 - I, 2.0 + 2.0 * I, 3.0 - 2.0 * I, 4, 5.0 + I, 6.0 - 3.0 * I, 7};
    EXPECT_EQ(apply_order(imag_in, [](int n, cplx* x, MatRef v) { sort_eigen_imag(n, x, v); }),
              (std::vector<int>{6, 3, 1, 4, 0, 2, 5, 7}));

    // sort_eigen_abs on (3, i, -5, 2, -4i, 1 + i): (-5, 3, 1 + i, i, 2, -4i), a in ascending order.
    const cv abs_in = {3, I, -5, 2, -4.0 * I, 1.0 + I};
    std::vector<double> a(6);
    EXPECT_EQ(apply_order(abs_in,
                          [&](int n, cplx* x, MatRef v) {
                              cv wtmp(6);
                              CMatrix vtmp(6, 6);
                              sort_eigen_abs(n, x, wtmp.data(), v, a.data(), vtmp.ref());
                          }),
              (std::vector<int>{2, 0, 5, 1, 3, 4}));
    EXPECT_EQ(a, (std::vector<double>{1, std::sqrt(2.0), 2, 3, 4, 5}));

    EXPECT_EQ(apply_order(cv{0, 1, 2, 3, 4, 5}, [](int n, cplx* x, MatRef v) { swap_halves(n, x, v); }),
              (std::vector<int>{3, 4, 5, 0, 1, 2}));
    EXPECT_EQ(apply_order(cv{0, 1, 2, 3, 4}, [](int n, cplx* x, MatRef v) { swap_halves(n, x, v); }),
              (std::vector<int>{2, 3, 0, 1, 4}));

    const std::vector<double> src = {1, 2, 3, 4, 5, 6};
    std::vector<double> dst(6);
    std::vector<int> pos(6);
    split_pairs(6, src.data(), dst.data(), pos.data());
    EXPECT_EQ(dst, (std::vector<double>{1, 3, 5, 2, 4, 6}));
    EXPECT_EQ(pos, (std::vector<int>{0, 2, 4, 1, 3, 5}));
}

// sort_eigen_re_im orders by the companion g; w carries g's original index so both can be traced.
TEST(FurtherOrderings, ReImByCompanion) {
    struct Case {
        std::string name;
        cv g;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // Descending Re: 2-i, 1, 0.5+i, then from 1e-11+3i on ascending Im: -2i, -1+0.5i, 1e-11+3i;
        // middle-out over six places.
        {"mixed", {0.5 + I, 2.0 - I, 1e-11 + 3.0 * I, -2.0 * I, 1, -1.0 + 0.5 * I}, {2, 3, 4, 1, 0, 5}},
        // 1.00000001e-10 lies below single-precision 1e-10, 1.0000001e-10 above: the tail sort starts
        // at the former and puts -1+2i before it.
        {"single-precision threshold",
         {1.00000001e-10 + 5.0 * I, 1.0000001e-10 + I, 3, -1.0 + 2.0 * I},
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.g.size());
        cv w_in(c.g.size());
        for (int i = 0; i < n; ++i) w_in[static_cast<std::size_t>(i)] = cplx(i, 0.0);
        cv g = c.g;
        const std::vector<int> from = apply_order(w_in, [&](int nn, cplx* x, MatRef v) {
            cv wtmp(c.g.size()), gtmp(c.g.size());
            CMatrix vtmp(nn, nn);
            std::vector<double> key(c.g.size());
            sort_eigen_re_im(nn, x, wtmp.data(), v, g.data(), gtmp.data(), vtmp.ref(), key.data());
        });
        EXPECT_EQ(from, c.expected);
        for (int j = 0; j < n; ++j)
            EXPECT_EQ(g[static_cast<std::size_t>(j)], c.g[static_cast<std::size_t>(from[static_cast<std::size_t>(j)])]);
    }
}

}  // namespace
}  // namespace vexint
