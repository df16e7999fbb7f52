// Order-block link steps without a caller in a run (see the header).
#include "solver/uncalled/block_diagonal.hpp"

#include <cmath>
#include <utility>

#include "solver/matrix_kit.hpp"

namespace vexint {

namespace {

// One order's 2 x 2 block, column by column as c2x2_mul takes it: (1,1), (2,1), (1,2), (2,2).
struct Block2 {
    cplx e[4];
};

Block2 operator+(const Block2& x, const Block2& y) {
    return {{x.e[0] + y.e[0], x.e[1] + y.e[1], x.e[2] + y.e[2], x.e[3] + y.e[3]}};
}
Block2 operator-(const Block2& x, const Block2& y) {
    return {{x.e[0] - y.e[0], x.e[1] - y.e[1], x.e[2] - y.e[2], x.e[3] - y.e[3]}};
}
Block2 operator*(const Block2& x, const Block2& y) {
    Block2 p;
    c2x2_mul(x.e, y.e, p.e);
    return p;
}

// The threshold is the double 1e-10, the replacement the single-precision 1e-10 widened to double.
constexpr double kDetThreshold = 1e-10;
constexpr double kDetFloor = static_cast<double>(1e-10f);

Block2 inverse(const Block2& x) {
    const cplx a = x.e[0], c = x.e[1], b = x.e[2], d = x.e[3];
    cplx det = a * d - b * c;
    if (std::abs(det.real()) <= kDetThreshold && std::abs(det.imag()) <= kDetThreshold) det = cplx(kDetFloor, 0.0);
    return {{d / det, -c / det, -b / det, a / det}};
}

// The compact form holds the block row by row.
Block2 compact_block(MatRef x, int i) { return {{x(i, 0), x(i, 2), x(i, 1), x(i, 3)}}; }

void store_compact(MatRef x, int i, const Block2& v) {
    x(i, 0) = v.e[0];
    x(i, 1) = v.e[2];
    x(i, 2) = v.e[1];
    x(i, 3) = v.e[3];
}

Block2 full_block(MatRef f, int i, int m) { return {{f(i, i), f(m + i, i), f(i, m + i), f(m + i, m + i)}}; }

void store_full(MatRef f, int i, int m, const Block2& v) {
    f(i, i) = v.e[0];
    f(m + i, i) = v.e[1];
    f(i, m + i) = v.e[2];
    f(m + i, m + i) = v.e[3];
}

// Column j of a full matrix holds block elements in rows j mod m and m + (j mod m) only.
void zero_off_block(MatRef f, int m) {
    for (int j = 0; j < 2 * m; ++j) {
        const int k = j % m;
        for (int i = 0; i < 2 * m; ++i)
            if (i != k && i != m + k) f(i, j) = cplx(0.0, 0.0);
    }
}

// Replaces each order's blocks of X and T by what `step` makes of them; X then holds nothing
// else, while T keeps its off-block elements. The blocks live in registers, so no compact work
// arrays are needed.
template <class Step>
void link_step(MatRef x, MatRef t, int m, Step step) {
    for (int i = 0; i < m; ++i) {
        const auto [new_x, new_t] = step(i, full_block(x, i, m), full_block(t, i, m));
        store_full(x, i, m, new_x);
        store_full(t, i, m, new_t);
    }
    zero_off_block(x, m);
}

}  // namespace

void bd_inv(int n_orders, MatRef x, int& info) {
    info = 0;
    for (int i = 0; i < n_orders; ++i) store_compact(x, i, inverse(compact_block(x, i)));
}

void bd_add(int n_orders, MatRef x, MatRef y, MatRef z) {
    for (int i = 0; i < n_orders; ++i) store_compact(z, i, compact_block(x, i) + compact_block(y, i));
}

void bd_mul_to_full(int n_orders, MatRef q, MatRef x, MatRef p) {
    for (int i = 0; i < n_orders; ++i) store_full(p, i, n_orders, full_block(q, i, n_orders) * compact_block(x, i));
}

void bd_bd_mul_to_full(int n_orders, MatRef x, MatRef y, MatRef p) {
    for (int j = 0; j < 2 * n_orders; ++j)
        for (int i = 0; i < 2 * n_orders; ++i) p(i, j) = cplx(0.0, 0.0);
    for (int i = 0; i < n_orders; ++i) store_full(p, i, n_orders, compact_block(x, i) * compact_block(y, i));
}

void bd_mul_to_bd(int n_orders, MatRef x, MatRef q, MatRef z) {
    for (int i = 0; i < n_orders; ++i) store_compact(z, i, compact_block(x, i) * full_block(q, i, n_orders));
}

void bd_mul_to_bd_rev(int n_orders, MatRef q, MatRef x, MatRef z) {
    for (int i = 0; i < n_orders; ++i) store_compact(z, i, full_block(q, i, n_orders) * compact_block(x, i));
}

void refl_to_adm_bd(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, MatRef bnd_matrix,
                    MatRef trans_matrix, int n_orders) {
    link_step(bnd_matrix, trans_matrix, n_orders, [&](int i, const Block2& x, const Block2& t) {
        const Block2 f_inv = inverse(compact_block(w_plus, i) + compact_block(w_minus, i) * x);
        const Block2 g = compact_block(v_plus, i) + compact_block(v_minus, i) * x;
        return std::pair{g * f_inv, t * f_inv};
    });
}

void adm_to_refl_bd(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, MatRef bnd_matrix,
                    MatRef trans_matrix, int n_orders) {
    link_step(bnd_matrix, trans_matrix, n_orders, [&](int i, const Block2& x, const Block2& t) {
        const Block2 wp = compact_block(w_plus, i);
        const Block2 wm = compact_block(w_minus, i);
        const Block2 r = inverse(compact_block(v_minus, i) - x * wm) * (x * wp - compact_block(v_plus, i));
        return std::pair{r, t * (wp + wm * r)};
    });
}

}  // namespace vexint
