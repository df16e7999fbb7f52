#include "solver/block_diagonal.hpp"

#include <cmath>
#include <utility>

namespace vexint {

namespace {

// One order's 2 x 2 block, row by row.
struct Block2 {
    cplx a, b, c, d;
};

Block2 operator+(const Block2& x, const Block2& y) { return {x.a + y.a, x.b + y.b, x.c + y.c, x.d + y.d}; }
Block2 operator-(const Block2& x, const Block2& y) { return {x.a - y.a, x.b - y.b, x.c - y.c, x.d - y.d}; }
Block2 operator*(const Block2& x, const Block2& y) {
    return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c, x.c * y.b + x.d * y.d};
}

// The test uses the double constant, the replacement the single-precision one widened to double.
constexpr double kDetThreshold = 1e-10;
constexpr double kDetFloor = static_cast<double>(1e-10f);

Block2 inverse(const Block2& x) {
    cplx det = x.a * x.d - x.b * x.c;
    if (std::abs(det.real()) <= kDetThreshold && std::abs(det.imag()) <= kDetThreshold) det = cplx(kDetFloor, 0.0);
    return {x.d / det, -x.b / det, -x.c / det, x.a / det};
}

Block2 compact_block(MatRef x, int i) { return {x(i, 0), x(i, 1), x(i, 2), x(i, 3)}; }

void store_compact(MatRef x, int i, const Block2& v) {
    x(i, 0) = v.a;
    x(i, 1) = v.b;
    x(i, 2) = v.c;
    x(i, 3) = v.d;
}

Block2 full_block(MatRef f, int i, int m) { return {f(i, i), f(i, m + i), f(m + i, i), f(m + i, m + i)}; }

void store_full(MatRef f, int i, int m, const Block2& v) {
    f(i, i) = v.a;
    f(i, m + i) = v.b;
    f(m + i, i) = v.c;
    f(m + i, m + i) = v.d;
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
