// The four field matrices of a layer, interface or medium.
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// What the link steps may assume of the zeros of a set of mode blocks (n = 2N square):
// `per_order` blocks hold nothing but one 2 x 2 block per order, the elements (m, m),
// (m, N + m), (N + m, m) and (N + m, N + m); diagonal blocks are of that kind. The basis change,
// homogeneous layers and half-spaces never couple two orders, so their products with the
// recursion matrices take O(N^2) work instead of a dense product.
enum class BlockShape { full, per_order };

// Tangential field groups in terms of forward and backward mode amplitudes c+ and c-:
//   f = w_plus c+ + w_minus c-,   g = v_plus c+ + v_minus c-.
// Each block is n_fields x n_fields; the symmetric link steps use only w_plus and v_plus and
// treat the backward pair as (w_plus, -v_plus).
struct ModeBlocks {
    CMatrix w_plus;
    CMatrix w_minus;
    CMatrix v_plus;
    CMatrix v_minus;
    BlockShape shape = BlockShape::full;

    ModeBlocks() = default;
    explicit ModeBlocks(int n) : w_plus(n, n), w_minus(n, n), v_plus(n, n), v_minus(n, n) {}
};

}  // namespace vexint
