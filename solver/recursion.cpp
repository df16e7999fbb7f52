#include "solver/recursion.hpp"

#include <cmath>
#include <vector>

#include "solver/lapack.hpp"
#include "solver/matrix_kit.hpp"
#include "solver/uncalled/recursion.hpp"

namespace vexint {

namespace {

// i d gamma, built part by part as (-d Im gamma, d Re gamma).
cplx i_d_gamma(double d, cplx gamma) { return cplx(-d * gamma.imag(), d * gamma.real()); }

cplx phase_factor(double d, cplx gamma) { return std::exp(i_d_gamma(d, gamma)); }

// The four elements of order m's 2 x 2 block of an n x n per-order matrix b (n = 2h), in the
// order (m, m), (h + m, m), (m, h + m), (h + m, h + m): gathered once per product, since the
// products below sweep them once per column.
void gather_blocks(int h, MatRef b, std::vector<cplx>& e) {
    e.resize(4 * static_cast<std::size_t>(h));
    for (int m = 0; m < h; ++m) {
        cplx* q = e.data() + 4 * static_cast<std::size_t>(m);
        q[0] = b(m, m);
        q[1] = b(h + m, m);
        q[2] = b(m, h + m);
        q[3] = b(h + m, h + m);
    }
}

// C := alpha A B, C distinct from A and B. A per-order factor (only one is used) makes the
// product O(n^2): on the left it mixes only rows m and h + m of B, on the right only columns
// m and h + m of A.
void mul(int n, cplx alpha, MatRef a, BlockShape a_shape, MatRef b, BlockShape b_shape, MatRef c,
         RecursionWork& work) {
    const int h = n / 2;
    if (n % 2 != 0 || (a_shape == BlockShape::full && b_shape == BlockShape::full)) {
        cmat_gemm(n, alpha, a, b, c);
    } else if (a_shape == BlockShape::per_order) {
        gather_blocks(h, a, work.block);
        for (int j = 0; j < n; ++j) {
            const cplx* bj = b.col(j);
            cplx* cj = c.col(j);
            for (int m = 0; m < h; ++m) {
                const cplx* q = work.block.data() + 4 * static_cast<std::size_t>(m);
                const cplx top = bj[m], bottom = bj[h + m];
                cj[m] = alpha * (q[0] * top + q[2] * bottom);
                cj[h + m] = alpha * (q[1] * top + q[3] * bottom);
            }
        }
    } else {
        gather_blocks(h, b, work.block);
        for (int m = 0; m < h; ++m) {
            const cplx* q = work.block.data() + 4 * static_cast<std::size_t>(m);
            const cplx* al = a.col(m);
            const cplx* ar = a.col(h + m);
            cplx* cl = c.col(m);
            cplx* cr = c.col(h + m);
            for (int i = 0; i < n; ++i) {
                const cplx l = al[i], r = ar[i];
                cl[i] = alpha * (l * q[0] + r * q[1]);
                cr[i] = alpha * (l * q[2] + r * q[3]);
            }
        }
    }
}

// b := a^T for n x n views, b distinct from a.
void transpose(int n, MatRef a, MatRef b) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) b(j, i) = a(i, j);
}

// True when the n x n matrix a (n = 2h) holds nothing outside its per-order 2 x 2 blocks.
bool holds_per_order(int n, MatRef a) {
    const int h = n / 2;
    for (int j = 0; j < n; ++j) {
        const cplx* aj = a.col(j);
        const int partner = j < h ? j + h : j - h;
        for (int i = 0; i < n; ++i)
            if (i != j && i != partner && aj[i] != cplx(0.0, 0.0)) return false;
    }
    return true;
}

// What a recursion matrix holds: below the first layer that couples orders X and T are still
// per-order, and their products with dense blocks are O(n^2) as well.
BlockShape shape_of(int n, MatRef a) {
    return n % 2 == 0 && holds_per_order(n, a) ? BlockShape::per_order : BlockShape::full;
}

// r := a^-1 for a 2 x 2 block (column-major). A zero or non-finite determinant is refused: the
// dense step's LU solve gives such a matrix its meaning (the identity for a singular one).
bool inverse_2x2(const cplx* a, cplx* r) {
    const cplx det = a[0] * a[3] - a[2] * a[1];
    if (det == cplx(0.0, 0.0) || !std::isfinite(det.real()) || !std::isfinite(det.imag())) return false;
    r[0] = a[3] / det;
    r[1] = -a[1] / det;
    r[2] = -a[2] / det;
    r[3] = a[0] / det;
    return true;
}

void add_2x2(double sign, const cplx* a, const cplx* b, cplx* c) {
    for (int k = 0; k < 4; ++k) c[k] = a[k] + sign * b[k];
}

// Order m's 2 x 2 block of a, column-major, read and written.
void get_block(MatRef a, int h, int m, cplx* q) {
    q[0] = a(m, m);
    q[1] = a(h + m, m);
    q[2] = a(m, h + m);
    q[3] = a(h + m, h + m);
}

void put_block(MatRef a, int h, int m, const cplx* q) {
    a(m, m) = q[0];
    a(h + m, m) = q[1];
    a(m, h + m) = q[2];
    a(h + m, h + m) = q[3];
}

// out := P F for K x n rows P and a per-order factor F (n = 2h) given by its 2 x 2 blocks,
// order m's at blocks + stride m in get_block's order.
void rows_by_blocks(int h, MatRef p, const cplx* blocks, std::size_t stride, MatRef out) {
    for (int m = 0; m < h; ++m) {
        const cplx* q = blocks + stride * static_cast<std::size_t>(m);
        const cplx* pl = p.col(m);
        const cplx* pr = p.col(h + m);
        cplx* ol = out.col(m);
        cplx* orr = out.col(h + m);
        for (int i = 0; i < p.rows; ++i) {
            const cplx l = pl[i], r = pr[i];
            ol[i] = l * q[0] + r * q[1];
            orr[i] = l * q[2] + r * q[3];
        }
    }
}

// Recursion matrices that still hold one 2 x 2 block per order (below the first layer that
// couples orders) stay so under per-order blocks: the step is then one 2 x 2 step per order,
// in the order of operations of the dense step; `step` gives X's new block and T's factor block
// F, and T's block becomes T F. Both new blocks of every order are formed before any is
// written, so that a refused inverse leaves X and T for the dense step. Carried rows of T (a
// chain by rows) are multiplied by F instead. Returns false, with nothing changed, when X or T
// couples orders or an inverse is refused.
template <class Step>
bool per_order_step(int n, MatRef x, MatRef t, RecursionWork& work, TransChain* chain, Step step) {
    const bool rows = chain && chain->by_rows();
    if (shape_of(n, x) == BlockShape::full || (!rows && shape_of(n, t) == BlockShape::full)) return false;
    const int h = n / 2;
    work.block.resize(8 * static_cast<std::size_t>(h));
    cplx* const out = work.block.data();
    for (int m = 0; m < h; ++m) {
        cplx xb[4], tb[4], fb[4];
        get_block(x, h, m, xb);
        cplx* o = out + 8 * static_cast<std::size_t>(m);
        if (!step(m, xb, o, fb)) return false;
        if (rows) {
            for (int k = 0; k < 4; ++k) o[4 + k] = fb[k];
        } else {
            get_block(t, h, m, tb);
            c2x2_mul(tb, fb, o + 4);
        }
    }
    for (int m = 0; m < h; ++m) put_block(x, h, m, out + 8 * static_cast<std::size_t>(m));
    if (rows) {
        CMatrix product(chain->part.rows, n);
        rows_by_blocks(h, chain->part.ref(), out + 4, 8, product.ref());
        std::swap(chain->part, product);
        return true;
    }
    for (int m = 0; m < h; ++m) put_block(t, h, m, out + 8 * static_cast<std::size_t>(m) + 4);
    return true;
}

// A factor's n x n storage: a folded factor's when one is spare, else new. Contents unspecified.
CMatrix take_storage(TransChain& chain, int n) {
    CMatrix m;
    if (!chain.spare.empty()) {
        m = std::move(chain.spare.back());
        chain.spare.pop_back();
    }
    m.resize_for_overwrite(n, n);
    return m;
}

// The chain takes `m` (the step's work matrix, replaced by spare storage) as its next factor.
void push_matrix(TransChain& chain, TransChain::Kind kind, CMatrix& m, const std::vector<int>* ipiv, int n) {
    TransChain::Factor f;
    f.kind = kind;
    f.m = take_storage(chain, n);
    std::swap(f.m, m);
    if (ipiv) f.ipiv.assign(ipiv->begin(), ipiv->begin() + n);
    chain.factors.push_back(std::move(f));
}

void push_diagonal(TransChain& chain, std::vector<cplx> d) {
    TransChain::Factor f;
    f.kind = TransChain::Kind::diagonal;
    f.d = std::move(d);
    chain.factors.push_back(std::move(f));
}

// Row i of the n x cols matrix v times s[i].
void scale_rows(const std::vector<double>& s, MatRef v, int cols) {
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < v.rows; ++r) v(r, c) *= s[static_cast<std::size_t>(r)];
}

// Column c of the rows x cols matrix v times d[c]: v := v diag(d).
void scale_columns(const std::vector<cplx>& d, MatRef v) {
    for (int c = 0; c < v.cols; ++c) {
        const cplx dc = d[static_cast<std::size_t>(c)];
        cplx* vc = v.col(c);
        for (int r = 0; r < v.rows; ++r) vc[r] *= dc;
    }
}

// T := T F for the chain's factor F, T n x n; g is n x n scratch.
void apply_right(const TransChain::Factor& f, MatRef t, int n, MatRef g, RecursionWork& work) {
    switch (f.kind) {
        case TransChain::Kind::dense: {
            const BlockShape t_shape = shape_of(n, t);
            cmat_copy(n, g, t);
            MatRef m{const_cast<cplx*>(f.m.data.data()), n, n, n};
            mul(n, 1.0, g, t_shape, m, BlockShape::full, t, work);
            break;
        }
        case TransChain::Kind::inverse: {
            // T F^-1 = (F^-T T^T)^T, F^T's factors at hand: the solve of the full top step.
            // With A = F^T factored as R A C, A^-1 = C (R A C)^-1 R.
            MatRef lu{const_cast<cplx*>(f.m.data.data()), n, n, n};
            transpose(n, t, g);
            scale_rows(f.row, g, n);
            zgetrs('N', n, n, lu, f.ipiv.data(), g);
            scale_rows(f.col, g, n);
            transpose(n, g, t);
            break;
        }
        case TransChain::Kind::diagonal:
            scale_columns(f.d, MatRef{t.p, n, n, t.ld});
            break;
    }
}

// v := F v for the n x cols columns v; y is n x cols scratch.
void apply_left(const TransChain::Factor& f, MatRef v, int cols, MatRef y) {
    const int n = v.rows;
    switch (f.kind) {
        case TransChain::Kind::dense: {
            MatRef m{const_cast<cplx*>(f.m.data.data()), n, n, n};
            zgemm('N', 'N', n, cols, n, 1.0, m, v, 0.0, y);
            for (int c = 0; c < cols; ++c)
                for (int r = 0; r < n; ++r) v(r, c) = y(r, c);
            break;
        }
        case TransChain::Kind::inverse: {
            // F y = v through the factors of R F^T C: (R F^T C)^T z = C v, y = R z.
            MatRef lu{const_cast<cplx*>(f.m.data.data()), n, n, n};
            scale_rows(f.col, v, cols);
            zgetrs('T', n, cols, lu, f.ipiv.data(), v);
            scale_rows(f.row, v, cols);
            break;
        }
        case TransChain::Kind::diagonal:
            for (int c = 0; c < cols; ++c)
                for (int r = 0; r < n; ++r) v(r, c) *= f.d[static_cast<std::size_t>(r)];
            break;
    }
}

// The carried rows times the bottom step's factor F = w_plus + w_minus R, formed in f (n x n)
// first, as the whole T is multiplied. Taken apart as P w_plus + (P w_minus) R the product
// would skip forming F, but it loses digits where the terms cancel (measured: up to 1e-10 of T
// instead of 1e-13 under a cover of index 1.33).
void rows_bottom(int n, TransChain& chain, MatRef w_plus, MatRef w_minus, BlockShape shape, MatRef r, MatRef f,
                 RecursionWork& work) {
    const MatRef p = chain.part.ref();
    CMatrix pf(p.rows, n);
    mul(n, 1.0, w_minus, shape, r, BlockShape::full, f, work);
    cmat_add_sub(true, n, w_plus, f, f);
    zgemm('N', 'N', p.rows, n, n, 1.0, p, f, 0.0, pf.ref());
    std::swap(chain.part, pf);
}

// The carried rows times F^-1, with F^T factored as R F^T C in lu (the top step's solve):
// P F^-1 = (C (R F^T C)^-1 R P^T)^T.
void rows_inverse(int n, TransChain& chain, MatRef lu, const int* ipiv, const std::vector<double>& row,
                  const std::vector<double>& col) {
    const MatRef p = chain.part.ref();
    const int k = p.rows;
    CMatrix g(n, k);
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < k; ++i) g(c, i) = p(i, c);
    scale_rows(row, g.ref(), k);
    zgetrs('N', n, k, lu, ipiv, g.ref());
    scale_rows(col, g.ref(), k);
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < k; ++i) p(i, c) = g(c, i);
}

// Room for one more held factor: the oldest factors, with the diagonal ones that follow them,
// are folded into T_acc as the full recursion would have applied them.
void make_room(TransChain& chain, MatRef t, int n, RecursionWork& work) {
    if (chain.held() < TransChain::max_held) return;
    work.fit(n);
    const MatRef g{work.g.data.data(), n, n, n};
    std::size_t k = 0;
    for (bool held_one = false; k < chain.factors.size(); ++k) {
        const bool held = chain.factors[k].kind != TransChain::Kind::diagonal;
        if (held && held_one) break;
        held_one = held_one || held;
        apply_right(chain.factors[k], t, n, g, work);
        if (held) chain.spare.push_back(std::move(chain.factors[k].m));
    }
    chain.factors.erase(chain.factors.begin(), chain.factors.begin() + static_cast<std::ptrdiff_t>(k));
}

// The link steps form their sums elementwise and their products through ZGEMM, or through the
// loops above where a factor is per-order. Where a step multiplies by an inverse, it solves
// instead: one LU factorisation and its triangular solves cost what the inverse alone costs,
// and the product after it is saved.

// The top step's end, with F^T in work.f and G^T in the first half of work.g: X := G F^-1 and
// T := T F^-1 as one solve F^T [X^T, T^T] = [G^T, T^T]. A singular F leaves the right-hand
// sides as they are, as its inverse taken as the identity would. With a chain, T's factor F^-1
// waits there as F^T's LU factors; a singular F stands for the identity, so nothing is kept.
void top_solve(MatRef x, MatRef t, int n, RecursionWork& work, TransChain* chain) {
    const MatRef f = work.f.ref(), both = work.g.ref();
    const MatRef g1{both.p, n, n, n}, g2{both.col(n), n, n, n};
    if (chain) {
        std::vector<double> row, col;
        const int info = solve_equilibrated(n, n, f, work.ipiv.data(), g1, row, col);
        transpose(n, g1, x);
        if (info == 0 && chain->by_rows()) rows_inverse(n, *chain, f, work.ipiv.data(), row, col);
        else if (info == 0) {
            push_matrix(*chain, TransChain::Kind::inverse, work.f, &work.ipiv, n);
            chain->factors.back().row = std::move(row);
            chain->factors.back().col = std::move(col);
        }
        return;
    }
    transpose(n, t, g2);
    solve_equilibrated(n, 2 * n, f, work.ipiv.data(), both);
    transpose(n, g1, x);
    transpose(n, g2, t);
}

// Top step. `vm_alpha` is +1 for the general step and -1 for the symmetric one, which passes
// v as v_minus and so forms -v X inside the product.
void top_step(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, cplx vm_alpha, MatRef x, MatRef t,
              int n, RecursionWork& work, BlockShape shape, TransChain* chain) {
    if (n <= 0) return;
    if (shape == BlockShape::per_order && n % 2 == 0 && (!chain || chain->empty())) {
        const int h = n / 2;
        const auto step = [&](int m, const cplx* xb, cplx* x_new, cplx* f) {
            cplx wp[4], wm[4], vp[4], vm[4], g[4], p[4];
            get_block(w_plus, h, m, wp);
            get_block(w_minus, h, m, wm);
            get_block(v_plus, h, m, vp);
            get_block(v_minus, h, m, vm);
            c2x2_mul(wm, xb, g);
            add_2x2(1.0, wp, g, g);
            if (!inverse_2x2(g, f)) return false;
            c2x2_mul(vm, xb, p);
            for (cplx& e : p) e = vm_alpha * e;
            add_2x2(1.0, vp, p, g);
            c2x2_mul(g, f, x_new);
            return true;
        };
        if (per_order_step(n, x, t, work, chain, step)) return;
    }
    if (chain) make_room(*chain, t, n, work);
    const BlockShape x_shape = shape_of(n, x);
    work.fit(n);
    // G holds two n x n halves side by side: the right-hand sides of one solve.
    const MatRef f = work.f.ref(), both = work.g.ref();
    const MatRef g1{both.p, n, n, n}, g2{both.col(n), n, n, n};
    mul(n, 1.0, w_minus, shape, x, x_shape, g1, work);
    cmat_add_sub(true, n, w_plus, g1, g1);
    transpose(n, g1, f);
    mul(n, vm_alpha, v_minus, shape, x, x_shape, g2, work);
    cmat_add_sub(true, n, v_plus, g2, g2);
    transpose(n, g2, g1);
    top_solve(x, t, n, work, chain);
}

// The bottom step's end, with v_minus - X w_minus in the first n columns of work.g and
// X w_plus - v_plus in x. R solves (v_minus - X w_minus) R = X w_plus - v_plus; for a singular
// matrix it stays the right-hand side, as with the inverse taken as the identity. T's factor
// w_plus + w_minus R then goes into the chain, or T := T (w_plus + w_minus R).
void bottom_solve(MatRef w_plus, MatRef w_minus, BlockShape shape, MatRef x, MatRef t, BlockShape t_shape, int n,
                  RecursionWork& work, TransChain* chain) {
    const BlockShape full = BlockShape::full;
    const MatRef f = work.f.ref(), g{work.g.data.data(), n, n, n};
    solve_equilibrated(n, n, g, work.ipiv.data(), x);
    if (chain && chain->by_rows()) {
        rows_bottom(n, *chain, w_plus, w_minus, shape, x, f, work);
        return;
    }
    if (chain) {
        mul(n, 1.0, w_minus, shape, x, full, f, work);
        cmat_add_sub(true, n, w_plus, f, f);
        push_matrix(*chain, TransChain::Kind::dense, work.f, nullptr, n);
        return;
    }
    cmat_copy(n, g, t);
    mul(n, 1.0, w_minus, shape, x, full, f, work);
    cmat_add_sub(true, n, w_plus, f, f);
    mul(n, 1.0, g, t_shape, f, full, t, work);
}

// Bottom step. The symmetric step passes v as v_minus and negates the sum v + X w instead of
// subtracting X w from v_minus.
void bottom_step(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, bool symmetric, MatRef x,
                 MatRef t, int n, RecursionWork& work, BlockShape shape, TransChain* chain) {
    if (n <= 0) return;
    if (shape == BlockShape::per_order && n % 2 == 0 && (!chain || chain->empty())) {
        const int h = n / 2;
        const auto step = [&](int m, const cplx* xb, cplx* x_new, cplx* f) {
            cplx wp[4], wm[4], vp[4], vm[4], g[4];
            get_block(w_plus, h, m, wp);
            get_block(w_minus, h, m, wm);
            get_block(v_plus, h, m, vp);
            get_block(v_minus, h, m, vm);
            c2x2_mul(xb, wm, g);
            if (symmetric) {
                for (int k = 0; k < 4; ++k) g[k] = -1.0 * (vm[k] + g[k]);
            } else {
                add_2x2(-1.0, vm, g, g);
            }
            if (!inverse_2x2(g, f)) return false;
            c2x2_mul(xb, wp, g);
            add_2x2(-1.0, g, vp, g);
            c2x2_mul(f, g, x_new);
            c2x2_mul(wm, x_new, f);
            add_2x2(1.0, wp, f, f);
            return true;
        };
        if (per_order_step(n, x, t, work, chain, step)) return;
    }
    const BlockShape x_shape = shape_of(n, x), t_shape = shape_of(n, t);
    // While T_acc still couples no orders and nothing waits, T F costs O(n^2): no need to defer.
    if (chain && !chain->by_rows() && chain->empty() && t_shape == BlockShape::per_order) chain = nullptr;
    if (chain) make_room(*chain, t, n, work);
    work.fit(n);
    const MatRef f = work.f.ref(), g{work.g.data.data(), n, n, n};
    mul(n, 1.0, x, x_shape, w_minus, shape, g, work);
    if (symmetric) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) g(i, j) = -1.0 * (v_minus(i, j) + g(i, j));
    } else {
        cmat_add_sub(false, n, v_minus, g, g);
    }
    mul(n, 1.0, x, x_shape, w_plus, shape, f, work);
    cmat_add_sub(false, n, f, v_plus, x);
    bottom_solve(w_plus, w_minus, shape, x, t, t_shape, n, work, chain);
}

// The rows x cols part of a from (r, c) on, as a view.
MatRef part(MatRef a, int r, int c, int rows, int cols) { return MatRef{&a(r, c), rows, cols, a.ld}; }

// True when the upright blocks' products can use their block structure: X couples orders (a
// per-order X takes the O(n^2) loops of the general step) and the halves are whole.
bool upright_products(int n, MatRef x) { return n % 2 == 0 && shape_of(n, x) == BlockShape::full; }

// Top step for upright blocks, G = V (I + X). The solve wants F^T and G^T; both are formed
// transposed by ZGEMM, and V X is two products of the half size.
void top_step_upright(MatRef w_plus, MatRef w_minus, MatRef v, MatRef x, MatRef t, int n, RecursionWork& work,
                      TransChain* chain) {
    if (n <= 0) return;
    if (!upright_products(n, x)) {
        top_step(w_plus, w_minus, v, v, 1.0, x, t, n, work, BlockShape::full, chain);
        return;
    }
    const int h = n / 2;
    if (chain) make_room(*chain, t, n, work);
    work.fit(n);
    const MatRef f = work.f.ref(), g1{work.g.data.data(), n, n, n};
    // F^T = w_plus^T + X^T w_minus^T
    zgemm('T', 'T', n, n, n, 1.0, x, w_minus, 0.0, f);
    for (int j = 0; j < n; ++j) {
        const cplx* wj = w_plus.col(j);
        for (int i = 0; i < n; ++i) f(j, i) += wj[i];
    }
    // G^T = V^T + X^T V^T, column halves X(0:h, :)^T V1^T and X(h:n, :)^T V2^T
    for (int k = 0; k < 2; ++k) {
        const int o = k * h;
        zgemm('T', 'T', n, h, h, 1.0, part(x, o, 0, h, n), part(v, o, o, h, h), 0.0, part(g1, 0, o, n, h));
        for (int j = o; j < o + h; ++j) {
            const cplx* vj = v.col(j);
            for (int i = o; i < o + h; ++i) g1(j, i) += vj[i];
        }
    }
    top_solve(x, t, n, work, chain);
}

// Bottom step for upright blocks. With w_minus = Dm + C (Dm its diagonal blocks, C the
// off-diagonal ones) w_plus = -Dm + C, so X w_minus = X Dm + X C and X w_plus = X C - X Dm:
// four products of the half size instead of two whole ones.
void bottom_step_upright(MatRef w_plus, MatRef w_minus, MatRef v, MatRef x, MatRef t, int n, RecursionWork& work,
                         TransChain* chain) {
    if (n <= 0) return;
    if (!upright_products(n, x)) {
        bottom_step(w_plus, w_minus, v, v, false, x, t, n, work, BlockShape::full, chain);
        return;
    }
    const int h = n / 2;
    const BlockShape t_shape = shape_of(n, t);
    if (chain && !chain->by_rows() && chain->empty() && t_shape == BlockShape::per_order) chain = nullptr;
    if (chain) make_room(*chain, t, n, work);
    work.fit(n);
    const MatRef f = work.f.ref(), g{work.g.data.data(), n, n, n};
    const MatRef xl = part(x, 0, 0, n, h), xr = part(x, 0, h, n, h);
    // X Dm in g, X C in f
    zgemm('N', 'N', n, h, h, 1.0, xl, part(w_minus, 0, 0, h, h), 0.0, part(g, 0, 0, n, h));
    zgemm('N', 'N', n, h, h, 1.0, xr, part(w_minus, h, h, h, h), 0.0, part(g, 0, h, n, h));
    zgemm('N', 'N', n, h, h, 1.0, xr, part(w_minus, h, 0, h, h), 0.0, part(f, 0, 0, n, h));
    zgemm('N', 'N', n, h, h, 1.0, xl, part(w_minus, 0, h, h, h), 0.0, part(f, 0, h, n, h));
    for (int j = 0; j < n; ++j) {
        cplx* gj = g.col(j);
        const cplx* fj = f.col(j);
        const cplx* vj = v.col(j);
        cplx* xj = x.col(j);
        for (int i = 0; i < n; ++i) {
            const cplx p = gj[i], q = fj[i];
            gj[i] = vj[i] - (p + q);
            xj[i] = (q - p) - vj[i];
        }
    }
    bottom_solve(w_plus, w_minus, BlockShape::full, x, t, t_shape, n, work, chain);
}

}  // namespace

void RecursionWork::fit(int n) {
    if (n < 0) n = 0;
    if (f.rows != n) f.resize_for_overwrite(n, n);
    if (g.rows != n || g.cols != 2 * n) g.resize_for_overwrite(n, 2 * n);
    ipiv.resize(static_cast<std::size_t>(n));
}

int TransChain::held() const {
    int k = 0;
    for (const Factor& f : factors) k += f.kind != Kind::diagonal;
    return k;
}

void fold_chain(TransChain& chain, MatRef trans_matrix, int n, RecursionWork& work) {
    if (!chain.empty() && n > 0) {
        work.fit(n);
        const MatRef g{work.g.data.data(), n, n, n};
        for (const TransChain::Factor& f : chain.factors) apply_right(f, trans_matrix, n, g, work);
    }
    chain.factors.clear();
    chain.spare.clear();
}

void adm_to_refl_incident(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, MatRef bnd_matrix,
                          MatRef trans_matrix, TransChain& chain, int n_orders, int i0, double d, const cplx* kz,
                          RecursionWork& work, BlockShape shape) {
    if (n_orders <= 0) return;
    const int n = 2 * n_orders;
    const int cols[2] = {i0, n_orders + i0};
    work.fit(n);
    // A := v_minus - X w_minus in f; the right-hand sides X w_plus E - v_plus E, then R E.
    const MatRef a = work.f.ref(), x = bnd_matrix;
    CMatrix rhs_m(n, 2), y_m(n, 2), v_m(n, 2), scratch_m(n, 2);
    const MatRef rhs = rhs_m.ref(), y = y_m.ref(), v = v_m.ref(), scratch = scratch_m.ref();
    const MatRef wp = y;
    mul(n, 1.0, x, shape_of(n, x), w_minus, shape, a, work);
    cmat_add_sub(false, n, v_minus, a, a);
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < n; ++r) wp(r, k) = w_plus(r, cols[k]);
    zgemm('N', 'N', n, 2, n, 1.0, x, wp, 0.0, rhs);
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < n; ++r) rhs(r, k) -= v_plus(r, cols[k]);
    // As in the full step, a singular A leaves the right-hand sides as they are.
    solve_equilibrated(n, 2, a, work.ipiv.data(), rhs);
    // F E = w_plus E + w_minus R E, the superstrate's own factor of T.
    zgemm('N', 'N', n, 2, n, 1.0, w_minus, rhs, 0.0, y);
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < n; ++r) y(r, k) += w_plus(r, cols[k]);
    std::vector<cplx> p(static_cast<std::size_t>(n));
    for (int i = 0; i < n_orders; ++i) {
        p[static_cast<std::size_t>(i)] = phase_factor(d, kz[i]);
        p[static_cast<std::size_t>(n_orders + i)] = p[static_cast<std::size_t>(i)];
    }
    for (int k = 0; k < 2; ++k) {
        const cplx pc = p[static_cast<std::size_t>(cols[k])];
        cplx* xc = x.col(cols[k]);
        for (int r = 0; r < n; ++r) {
            xc[r] = rhs(r, k) * (p[static_cast<std::size_t>(r)] * pc);
            v(r, k) = y(r, k) * pc;
        }
    }
    if (chain.by_rows()) {
        const MatRef p = chain.part.ref();
        CMatrix pv_m(p.rows, 2);
        const MatRef pv = pv_m.ref();
        zgemm('N', 'N', p.rows, 2, n, 1.0, p, v, 0.0, pv);
        for (int k = 0; k < 2; ++k) {
            for (int r = 0; r < n; ++r) trans_matrix(r, cols[k]) = 0.0;
            for (int i = 0; i < p.rows; ++i) trans_matrix(chain.rows[static_cast<std::size_t>(i)], cols[k]) = pv(i, k);
        }
        return;
    }
    for (std::size_t k = chain.factors.size(); k-- > 0;) apply_left(chain.factors[k], v, 2, scratch);
    zgemm('N', 'N', n, 2, n, 1.0, trans_matrix, v, 0.0, y);
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < n; ++r) trans_matrix(r, cols[k]) = y(r, k);
    chain.factors.clear();
    chain.spare.clear();
}

void carry_rows(TransChain& chain, MatRef trans_matrix, int n, std::vector<int> rows) {
    const int k = static_cast<int>(rows.size());
    chain.part.resize_for_overwrite(k, n);
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < k; ++i) chain.part(i, c) = trans_matrix(rows[static_cast<std::size_t>(i)], c);
    chain.rows = std::move(rows);
}

StackState::StackState(int n) : n_orders(n) {
    const std::size_t un = static_cast<std::size_t>(n > 0 ? n : 0);
    kx.resize(un);
    order_index.resize(un);
    kt2.resize(un);
    kz_sup.resize(un);
    kz_sub.resize(un);
    kz_layer.resize(un);
    gamma1.resize(un);
    gamma2.resize(un);
    const int nf = n_fields() > 0 ? n_fields() : 0;
    // The substrate's step writes X and T whole; the work matrices are scratch of each step.
    bnd_matrix.resize_for_overwrite(nf, nf);
    trans_matrix.resize_for_overwrite(nf, nf);
    blocks = ModeBlocks(nf);
    work.fit(nf);
    work1.resize_for_overwrite(static_cast<int>(un), static_cast<int>(un));
    work2.resize_for_overwrite(static_cast<int>(un), static_cast<int>(un));
}

void homog_layer_mats(int n_orders, MatRef q_mat, MatRef x_mat, const cplx* gamma, cplx k2, double d) {
    if (n_orders <= 0) return;
    const int nf = 2 * n_orders;
    cmat_set_diag(nf, q_mat, cplx(0.0, 0.0));
    cmat_set_diag(nf, x_mat, cplx(0.0, 0.0));
    for (int i = 0; i < n_orders; ++i) {
        q_mat(i, i) = gamma[i];
        q_mat(n_orders + i, n_orders + i) = -gamma[i] / k2;
        const cplx p = phase_factor(d, gamma[i]);
        x_mat(i, i) = p;
        x_mat(n_orders + i, n_orders + i) = p;
    }
}

void refl_to_adm(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, MatRef bnd_matrix,
                 MatRef trans_matrix, int n, RecursionWork& work, BlockShape shape, TransChain* chain) {
    top_step(w_plus, w_minus, v_plus, v_minus, 1.0, bnd_matrix, trans_matrix, n, work, shape, chain);
}

void adm_to_refl(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, MatRef bnd_matrix,
                 MatRef trans_matrix, int n, RecursionWork& work, BlockShape shape, TransChain* chain) {
    bottom_step(w_plus, w_minus, v_plus, v_minus, false, bnd_matrix, trans_matrix, n, work, shape, chain);
}

void refl_to_adm_upright(MatRef w_plus, MatRef w_minus, MatRef v, MatRef bnd_matrix, MatRef trans_matrix, int n,
                         RecursionWork& work, TransChain* chain) {
    top_step_upright(w_plus, w_minus, v, bnd_matrix, trans_matrix, n, work, chain);
}

void adm_to_refl_upright(MatRef w_plus, MatRef w_minus, MatRef v, MatRef bnd_matrix, MatRef trans_matrix, int n,
                         RecursionWork& work, TransChain* chain) {
    bottom_step_upright(w_plus, w_minus, v, bnd_matrix, trans_matrix, n, work, chain);
}

void layer_phase(double d, const cplx* gamma1, const cplx* gamma2, MatRef bnd_matrix, MatRef trans_matrix,
                 int n_orders, TransChain* chain) {
    if (n_orders <= 0) return;
    const int nf = 2 * n_orders;
    std::vector<cplx> p(static_cast<std::size_t>(nf));
    for (int i = 0; i < n_orders; ++i) {
        p[static_cast<std::size_t>(i)] = phase_factor(d, gamma1[i]);
        p[static_cast<std::size_t>(n_orders + i)] = phase_factor(d, gamma2[i]);
    }
    const bool rows = chain && chain->by_rows();
    if (rows) scale_columns(p, chain->part.ref());
    const bool defer = rows || (chain && !chain->empty());
    for (int c = 0; c < nf; ++c) {
        const cplx pc = p[static_cast<std::size_t>(c)];
        cplx* xc = bnd_matrix.col(c);
        for (int r = 0; r < nf; ++r) xc[r] *= p[static_cast<std::size_t>(r)] * pc;
        if (defer) continue;
        cplx* tc = trans_matrix.col(c);
        for (int r = 0; r < nf; ++r) tc[r] *= pc;
    }
    if (defer && !rows) push_diagonal(*chain, std::move(p));
}

void phase_shift(double d, const cplx* gamma_row, const cplx* gamma_col, MatRef bnd_matrix,
                 MatRef trans_matrix, int n, TransChain* chain) {
    if (n <= 0) return;
    std::vector<cplx> row(static_cast<std::size_t>(n));
    std::vector<cplx> col(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        row[static_cast<std::size_t>(j)] = phase_factor(d, gamma_row[j]);
        col[static_cast<std::size_t>(j)] = std::exp(sub_from_zero(i_d_gamma(d, gamma_col[j])));
    }
    const bool rows = chain && chain->by_rows();
    if (rows) scale_columns(col, chain->part.ref());
    const bool defer = rows || (chain && !chain->empty());
    for (int k = 0; k < n; ++k) {
        const cplx ck = col[static_cast<std::size_t>(k)];
        cplx* xk = bnd_matrix.col(k);
        for (int j = 0; j < n; ++j) xk[j] *= row[static_cast<std::size_t>(j)] * ck;
        if (defer) continue;
        cplx* tk = trans_matrix.col(k);
        for (int j = 0; j < n; ++j) tk[j] *= ck;
    }
    if (defer && !rows) push_diagonal(*chain, std::move(col));
}

// The symmetric steps, which no run calls (declared in solver/uncalled/recursion.hpp), share the
// general steps' internals and so stay here.
void refl_to_adm_sym(MatRef w, MatRef v, MatRef bnd_matrix, MatRef trans_matrix, int n, RecursionWork& work,
                     BlockShape shape, TransChain* chain) {
    top_step(w, w, v, v, -1.0, bnd_matrix, trans_matrix, n, work, shape, chain);
}

void adm_to_refl_sym(MatRef w, MatRef v, MatRef bnd_matrix, MatRef trans_matrix, int n, RecursionWork& work,
                     BlockShape shape, TransChain* chain) {
    bottom_step(w, w, v, v, true, bnd_matrix, trans_matrix, n, work, shape, chain);
}

}  // namespace vexint
