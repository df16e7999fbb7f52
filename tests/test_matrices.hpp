// Deterministic dense test matrices and comparisons shared by the solver tests.
#pragma once

#include <algorithm>
#include <cmath>

#include "solver/matrix.hpp"

namespace vexint::testing {

// A dense matrix with no structure; `diag` added on the diagonal keeps it well conditioned.
inline CMatrix test_matrix(int n, double seed, double diag = 0.0) {
    CMatrix a(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            a(i, j) = cplx(std::sin(seed + 1.3 * i + 2.7 * j), std::cos(seed * 0.7 + 0.9 * i - 1.9 * j)) +
                      (i == j ? diag : 0.0);
    return a;
}

inline CMatrix identity(int n) {
    CMatrix a(n, n);
    for (int i = 0; i < n; ++i) a(i, i) = 1.0;
    return a;
}

inline double max_abs_diff(const CMatrix& a, const CMatrix& b) {
    double m = 0.0;
    for (int j = 0; j < a.cols; ++j)
        for (int i = 0; i < a.rows; ++i) m = std::max(m, std::abs(a(i, j) - b(i, j)));
    return m;
}

}  // namespace vexint::testing
