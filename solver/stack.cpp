#include "solver/stack.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

#include "solver/conical_eigen.hpp"
#include "solver/constants.hpp"
#include "solver/field_matrices.hpp"
#include "solver/fourier.hpp"
#include "solver/kinematics.hpp"
#include "solver/matrix_kit.hpp"
#include "solver/relief.hpp"
#include "solver/slanted.hpp"

namespace vexint {

namespace {

void emit(const std::function<void(std::string_view)>& sink, std::string_view text) {
    if (sink) sink(text);
}

void rotation(StackState& st, double phi_i) {
    ModeBlocks& b = st.blocks;
    rot_mat(1, phi_i, st.kx.data(), st.ky, b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(),
            st.n_orders);
    b.shape = BlockShape::per_order;
}

// Where T's factors wait while only the incident columns will be read; null when T is
// formed whole.
bool incident_only(const StackState& st) { return !st.full_matrices && st.i0 >= 0 && st.i0 < st.n_orders; }

TransChain* chain_of(StackState& st) { return incident_only(st) ? &st.chain : nullptr; }

// T := T_acc times the waiting factors, before a step whose own arrays leave no room for them.
void fold_waiting(StackState& st) { fold_chain(st.chain, st.trans_matrix.ref(), st.n_fields(), st.work); }

void bottom_link(StackState& st) {
    ModeBlocks& b = st.blocks;
    adm_to_refl(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), st.bnd_matrix.ref(),
                st.trans_matrix.ref(), st.n_fields(), st.work, b.shape, chain_of(st));
}

void top_link(StackState& st) {
    ModeBlocks& b = st.blocks;
    refl_to_adm(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), st.bnd_matrix.ref(),
                st.trans_matrix.ref(), st.n_fields(), st.work, b.shape, chain_of(st));
}

// The per-order turn of rot_mat, read back from its blocks: w_plus(m, m) = c_m,
// w_minus(m, N + m) = s_m. Leaves the rotation in the state's mode blocks.
struct OrderTurn {
    std::vector<double> c, s;
};

OrderTurn order_turn(StackState& st, double phi_i) {
    rotation(st, phi_i);
    const int n = st.n_orders;
    OrderTurn t;
    for (int m = 0; m < n; ++m) {
        t.c.push_back(st.blocks.w_plus(m, m).real());
        t.s.push_back(st.blocks.w_minus(m, n + m).real());
    }
    return t;
}

// Order m's field groups in the fixed frame from those in its TE/TM basis, f = (te_f, tm_f) and
// g = (te_g, tm_g), turned as rot_mat turns them.
struct Turned {
    cplx f_te, f_tm, g_te, g_tm;
};

Turned turned(const OrderTurn& turn, int m, cplx te_f, cplx tm_f, cplx te_g, cplx tm_g) {
    const double c = turn.c[static_cast<std::size_t>(m)], s = turn.s[static_cast<std::size_t>(m)];
    return {c * te_f + s * tm_g, c * tm_f + s * te_g, c * te_g - s * tm_f, c * tm_g - s * te_f};
}

// Order m's rows of column `col` of the field groups f and g (n orders).
void put_turned(const Turned& t, CMatrix& f, CMatrix& g, int m, int col, int n) {
    f(m, col) = t.f_te;
    f(n + m, col) = t.f_tm;
    g(m, col) = t.g_te;
    g(n + m, col) = t.g_tm;
}

// out := Rot [[I, I], [V, -V]] amp: the fixed-frame field groups of the TE/TM plane waves of a
// medium (normal components kz, k2 = k0^2 n^2, V = diag(kz, -kz/k2) as in its half-space
// blocks) whose amplitudes are amp (p; q). Rot couples only the two components of one order, so
// each row of out combines four rows of amp: O(N^2), no matrix product.
void plane_wave_blocks(const OrderTurn& turn, const cplx* kz, cplx k2, const ModeBlocks& amp, ModeBlocks& out,
                       int n_orders) {
    const int n = n_orders;
    const CMatrix* const fwd[2] = {&amp.w_plus, &amp.w_minus};
    const CMatrix* const bwd[2] = {&amp.v_plus, &amp.v_minus};
    CMatrix* const f_out[2] = {&out.w_plus, &out.w_minus};
    CMatrix* const g_out[2] = {&out.v_plus, &out.v_minus};
    for (int half = 0; half < 2; ++half) {
        const CMatrix& p = *fwd[half];
        const CMatrix& q = *bwd[half];
        CMatrix& f = *f_out[half];
        CMatrix& g = *g_out[half];
        for (int col = 0; col < 2 * n; ++col)
            for (int m = 0; m < n; ++m) {
                const cplx te_f = p(m, col) + q(m, col);
                const cplx tm_f = p(n + m, col) + q(n + m, col);
                const cplx te_g = kz[m] * (p(m, col) - q(m, col));
                const cplx tm_g = (-kz[m] / k2) * (p(n + m, col) - q(n + m, col));
                put_turned(turned(turn, m, te_f, tm_f, te_g, tm_g), f, g, m, col, n);
            }
    }
}

// The TE/TM plane waves of a half-space (normal components kz, k2 = k0^2 n^2) seen from the
// fixed frame: Rot [[I, I], [V, -V]] with V = diag(kz, -kz/k2), what plane_wave_blocks gives for
// unit amplitudes. One 2 x 2 block per order.
void halfspace_in_frame(const OrderTurn& turn, const cplx* kz, cplx k2, ModeBlocks& out, int n_orders) {
    const int n = n_orders;
    for (CMatrix* m : {&out.w_plus, &out.w_minus, &out.v_plus, &out.v_minus}) cmat_set_diag(2 * n, m->ref(), 0.0);
    for (int m = 0; m < n; ++m) {
        const cplx te = kz[m], tm = -kz[m] / k2;
        for (double sign : {1.0, -1.0}) {
            CMatrix& f = sign > 0.0 ? out.w_plus : out.w_minus;
            CMatrix& g = sign > 0.0 ? out.v_plus : out.v_minus;
            put_turned(turned(turn, m, 1.0, 0.0, sign * te, 0.0), f, g, m, m, n);      // the TE wave
            put_turned(turned(turn, m, 0.0, 1.0, 0.0, sign * tm), f, g, m, n + m, n);  // the TM wave
        }
    }
}

// b := a moved from the interleaved layout (2m TE, 2m + 1 TM of order m) into the block layout
// (m TE, N + m TM), rows and columns alike.
void to_block_layout(const CMatrix& a, CMatrix& b, int n_orders) {
    const int n = n_orders;
    auto source = [n](int k) { return k < n ? 2 * k : 2 * (k - n) + 1; };
    for (int col = 0; col < 2 * n; ++col)
        for (int row = 0; row < 2 * n; ++row) b(row, col) = a(source(row), source(col));
}

// The rows of T that the results read when only its incident columns are formed: those of the
// orders whose waves carry power in the substrate (a TE amplitude counts with Re kz, a TM one
// with Re(kz / k2)), and those of the orders whose amplitudes are written.
std::vector<int> read_rows(const StackState& st, cplx k2_sub) {
    const int n = st.n_orders;
    std::vector<int> te, tm;
    for (int i = 0; i < n; ++i) {
        const cplx kz = st.kz_sub[static_cast<std::size_t>(i)];
        if ((i >= st.read_first && i <= st.read_last) || kz.real() != 0.0 || (kz / k2_sub).real() != 0.0) {
            te.push_back(i);
            tm.push_back(n + i);
        }
    }
    te.insert(te.end(), tm.begin(), tm.end());
    return te;
}

}  // namespace

void stack_orders(StackState& st, int iomin, double k_grating, double kx0, double ky, cplx k2_sup, double k0) {
    st.ky = ky;
    st.i0 = -iomin;
    st.k0 = k0;
    order_wavevectors(iomin, st.n_orders, k_grating, kx0, ky, st.kx.data(), st.order_index.data(), st.kt2.data());
    order_kz(st.n_orders, true, k2_sup, st.order_index.data(), st.kt2.data(), st.kz_sup.data(), st.k0);
    count_propagating(st.n_orders, k2_sup.real(), st.kt2.data(), st.order_index.data(), st.n_prop_sup,
                      st.first_prop_sup);
}

void stack_substrate(StackState& st, cplx k2_sub, double d_sub, double phi_i, const StackTrace& trace) {
    order_kz(st.n_orders, true, k2_sub, st.order_index.data(), st.kt2.data(), st.kz_sub.data(), st.k0);
    count_propagating(st.n_orders, k2_sub.real(), st.kt2.data(), st.order_index.data(), st.n_prop_sub,
                      st.first_prop_sub);
    homog_layer_mats(st.n_orders, st.bnd_matrix.ref(), st.trans_matrix.ref(), st.kz_sub.data(), k2_sub, d_sub);
    if (incident_only(st)) {
        std::vector<int> rows = read_rows(st, k2_sub);
        if (!rows.empty() && static_cast<double>(rows.size()) <= st.max_row_share * st.n_fields())
            carry_rows(st.chain, st.trans_matrix.ref(), st.n_fields(), std::move(rows));
    }
    rotation(st, phi_i);
    emit(trace.label, "rt_link : rot");
    top_link(st);
}

void homogeneous_layer_step(StackState& st, cplx k2_layer, double thickness, const StackTrace& trace) {
    order_kz(st.n_orders, true, k2_layer, st.order_index.data(), st.kt2.data(), st.kz_layer.data(), st.k0);
    ModeBlocks& b = st.blocks;
    field_mat_homog(st.n_orders, k2_layer, st.ky, st.kx.data(), st.kz_layer.data(), b.w_plus.ref(),
                    b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref());
    b.shape = BlockShape::per_order;
    emit(trace.label, "rti_link: g1 ");
    bottom_link(st);
    layer_phase(thickness, st.kz_layer.data(), st.kz_layer.data(), st.bnd_matrix.ref(), st.trans_matrix.ref(),
                st.n_orders, chain_of(st));
    emit(trace.label, "rt_link : g1");
    top_link(st);
}

void upright_grating_step(StackState& st, MatRef eps_toeplitz, MatRef recip_toeplitz, double thickness,
                          const StackTrace& trace) {
    const int n = st.n_orders;
    emit(trace.line, "passed 120");
    // The layer's five N x N arrays lie in the link steps' work storage (F, 2N x 2N, and G, at
    // least as large), which holds nothing until the link steps and is not read by them: the
    // eigen-solutions then take no memory beside the factors waiting in the chain. mat_b takes
    // the place of mat_a once that has been solved.
    st.work.fit(st.n_fields());
    const auto quarter = [n](CMatrix& m, int k) {
        return MatRef{m.data.data() + static_cast<std::ptrdiff_t>(k) * n * n, n, n, n};
    };
    const MatRef eps_inv = quarter(st.work.f, 0), recip_inv = quarter(st.work.f, 1), mat = quarter(st.work.f, 2),
                 eigvec1 = quarter(st.work.f, 3), eigvec2 = quarter(st.work.g, 0);
    std::vector<cplx> eigval1(static_cast<std::size_t>(n)), eigval2(static_cast<std::size_t>(n));
    // mat_a needs eps_toeplitz itself; after it both Toeplitz matrices serve as LU storage of
    // their own inversion.
    mat_a_conical(n, eps_toeplitz, st.kx.data(), mat);
    cmat_inv_into(n, eps_toeplitz, eps_inv, st.work.ipiv.data());
    cmat_inv_into(n, recip_toeplitz, recip_inv, st.work.ipiv.data());
    if (!eigen_gamma(n, mat, st.ky, st.gamma1.data(), eigval1.data(), eigvec1, st.k0))
        emit(trace.line, eigen_failure_line);
    mat_b_conical(n, eps_inv, recip_inv, st.kx.data(), st.work1.ref(), mat);
    if (!eigen_gamma(n, mat, st.ky, st.gamma2.data(), eigval2.data(), eigvec2, st.k0))
        emit(trace.line, eigen_failure_line);
    ModeBlocks& b = st.blocks;
    field_mat_grating(n, eigvec1, eigvec2, eigval1.data(), eigval2.data(), eps_inv, recip_inv, st.ky, st.kx.data(),
                      st.work1.ref(), st.work2.ref(), st.gamma1.data(), st.gamma2.data(), b.w_plus.ref(),
                      b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref());
    b.shape = BlockShape::full;
    emit(trace.label, "rti_link: g45");
    adm_to_refl_upright(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), st.bnd_matrix.ref(), st.trans_matrix.ref(),
                        st.n_fields(), st.work, chain_of(st));
    layer_phase(thickness, st.gamma1.data(), st.gamma2.data(), st.bnd_matrix.ref(), st.trans_matrix.ref(), n,
                chain_of(st));
    emit(trace.label, "rt_link : g45");
    refl_to_adm_upright(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), st.bnd_matrix.ref(), st.trans_matrix.ref(),
                        st.n_fields(), st.work, chain_of(st));
}

void slanted_grating_step(StackState& st, MatRef eps_toeplitz, MatRef recip_toeplitz, double thickness,
                          double slant_angle_degrees, const StackTrace& trace) {
    const int n = st.n_orders;
    const int nf = st.n_fields();
    const int m = 2 * nf;
    emit(trace.line, "passed 125");
    // The eigen-problem of side 4 N takes the memory that waiting factors would hold.
    fold_waiting(st);
    // The system takes eps_toeplitz itself and the inverse of recip_toeplitz; the inverse of
    // eps_toeplitz is never read on this path, so it is not formed.
    CMatrix recip_inv(n, n);
    cmat_inv_into(n, recip_toeplitz, recip_inv.ref(), st.work.ipiv.data());
    // Lamellae turned by 180 degrees are the same lamellae. The eigen-solution takes forward
    // modes as those that decay along -s, s running along the lamellae; that is towards the
    // substrate only while cos(slant) > 0, so an angle beyond +/-90 degrees is brought back
    // into that range (remainder is exact and leaves smaller angles as they are).
    const double slant = std::remainder(radians(slant_angle_degrees), pi);
    CMatrix sys(m, m), eigvec(m, m);
    std::vector<cplx> eigval(static_cast<std::size_t>(m > 0 ? m : 0));
    const std::size_t unf = static_cast<std::size_t>(nf > 0 ? nf : 0);
    if (st.gamma1.size() < unf) st.gamma1.resize(unf);
    if (st.gamma2.size() < unf) st.gamma2.resize(unf);
    mat_slanted(n, eps_toeplitz, recip_inv.ref(), slant, st.ky, st.kx.data(), sys.ref());
    eigen_slanted(m, sys.ref(), eigval.data(), eigvec.ref(), st.k0);
    // Forward modes fill the first half of the columns, backward ones the second; rows split
    // into the f and g field groups.
    ModeBlocks& b = st.blocks;
    for (int c = 0; c < nf; ++c) {
        for (int r = 0; r < nf; ++r) {
            b.w_plus(r, c) = eigvec(r, c);
            b.w_minus(r, c) = eigvec(r, nf + c);
            b.v_plus(r, c) = eigvec(nf + r, c);
            b.v_minus(r, c) = eigvec(nf + r, nf + c);
        }
        st.gamma1[static_cast<std::size_t>(c)] = eigval[static_cast<std::size_t>(c)];
        st.gamma2[static_cast<std::size_t>(c)] = eigval[static_cast<std::size_t>(nf + c)];
    }
    b.shape = BlockShape::full;
    emit(trace.label, "rti_link: g45");
    bottom_link(st);
    // The eigenvalues are wave numbers along the lamellae, which cross the layer over
    // thickness / cos(slant).
    phase_shift(thickness / std::cos(slant), st.gamma2.data(), st.gamma1.data(), st.bnd_matrix.ref(),
                st.trans_matrix.ref(), nf, chain_of(st));
    emit(trace.label, "rt_link : g45");
    top_link(st);
}

void grating_layer_solve(StackState& st, MatRef eps_toeplitz, MatRef recip_toeplitz, double thickness,
                         double slant_angle_degrees, const StackTrace& trace) {
    if (slant_angle_degrees == 0.0)
        upright_grating_step(st, eps_toeplitz, recip_toeplitz, thickness, trace);
    else
        slanted_grating_step(st, eps_toeplitz, recip_toeplitz, thickness, slant_angle_degrees, trace);
}

void lamellar_layer_step(StackState& st, int ieps, cplx* k2_samples, const double* xs_lamellar, double perd,
                         double thickness, double slant_angle_degrees, const StackTrace& trace) {
    const int n = st.n_orders;
    CMatrix eps(n, n), recip(n, n);
    toeplitz_lamellar(ieps, k2_samples, xs_lamellar, n, eps.ref(), recip.ref(), perd);
    grating_layer_solve(st, eps.ref(), recip.ref(), thickness, slant_angle_degrees, trace);
}

// The interface plane lies between medium 1 below and medium 2 above. With c1 and c2 the TE/TM
// plane-wave amplitudes on its two sides (half-space basis, phases at the plane),
// (c2+; c2-) = K (c1+; c1-), K being profile_coupling's transfer in the block layout. The plane
// waves of medium m are the mode blocks B_m = Rot [[I, I], [V_m, -V_m]] in the fixed frame.
// So a bottom step with B_1 turns the boundary matrix below into medium 1's reflection matrix
// (c1- = R c1+), and a top step with B_2 K turns R into the boundary matrix above; trans_matrix
// follows both. Two link steps in all: the rotation and the half-space blocks are folded into
// the blocks, which costs O(N^2).
//
// profile_coupling's lateral phase exp(i (kx(j) - kx(i)) x) runs against the stack's
// exp(i kx x), and its height axis runs along the stack's forward waves, from medium 2 into
// medium 1. Read with the stack's own amplitudes (forward waves c+, rot_mat's TE/TM bases) its
// matrices therefore describe the profile turned by half a turn about the grating lines; a
// half turn keeps the handedness of the bases, and the staircase model of the same relief
// agrees. It is handed the profile -y(-x): the point list negated in reverse order, the cosine
// with -x0 and -y0.
namespace {

// The relief's transfer K in the block layout, with the normal components of its two media:
// medium 1's in st.kz_layer, medium 2's in kz2.
void relief_transfer(StackState& st, bool polygon, cplx k2_1, cplx k2_2, double perd, double x0, double y0,
                     const double* xs, const double* ys, int ns, double phi_i, std::vector<cplx>& kz2,
                     ModeBlocks& across) {
    const int n = st.n_orders;
    kz2.resize(st.kz_layer.size());
    order_kz(n, true, k2_1, st.order_index.data(), st.kt2.data(), st.kz_layer.data(), st.k0);
    order_kz(n, true, k2_2, st.order_index.data(), st.kt2.data(), kz2.data(), st.k0);
    std::vector<double> turned_x, turned_y;
    if (polygon)
        for (int k = ns - 1; k >= 0; --k) {
            turned_x.push_back(-xs[k]);
            turned_y.push_back(-ys[k]);
        }
    ModeBlocks coupling(st.n_fields());
    profile_coupling(polygon, st.kz_layer.data(), kz2.data(), st.ky, st.kx.data(), k2_1, k2_2, perd,
                     coupling.w_plus.ref(), coupling.w_minus.ref(), coupling.v_plus.ref(), coupling.v_minus.ref(), n,
                     -x0, -y0, turned_x.data(), turned_y.data(), ns, phi_i);
    to_block_layout(coupling.w_plus, across.w_plus, n);
    to_block_layout(coupling.w_minus, across.w_minus, n);
    to_block_layout(coupling.v_plus, across.v_plus, n);
    to_block_layout(coupling.v_minus, across.v_minus, n);
}

}  // namespace

void relief_interface_step(StackState& st, bool polygon, cplx k2_1, cplx k2_2, double perd, double x0, double y0,
                           const double* xs, const double* ys, int ns, double phi_i, const StackTrace& trace) {
    const int n = st.n_orders;
    const int nf = st.n_fields();
    // The interface's two sets of mode blocks take the memory that waiting factors would hold.
    fold_waiting(st);
    std::vector<cplx> kz2;
    ModeBlocks across(nf);
    relief_transfer(st, polygon, k2_1, k2_2, perd, x0, y0, xs, ys, ns, phi_i, kz2, across);
    emit(trace.label, "rt_link : j23");

    const OrderTurn turn = order_turn(st, phi_i);
    // below the plane the amplitudes are medium 1's own: K replaced by the identity
    ModeBlocks identity(nf);
    cmat_set_diag(nf, identity.w_plus.ref(), 1.0);
    cmat_set_diag(nf, identity.w_minus.ref(), 0.0);
    cmat_set_diag(nf, identity.v_plus.ref(), 0.0);
    cmat_set_diag(nf, identity.v_minus.ref(), 1.0);
    plane_wave_blocks(turn, st.kz_layer.data(), k2_1, identity, st.blocks, n);
    st.blocks.shape = BlockShape::per_order;
    bottom_link(st);
    plane_wave_blocks(turn, kz2.data(), k2_2, across, st.blocks, n);
    st.blocks.shape = BlockShape::full;
    top_link(st);
}

double relief_interface_balance(StackState& st, bool polygon, cplx k2_1, cplx k2_2, double perd, double x0,
                                double y0, const double* xs, const double* ys, int ns, double phi_i) {
    const int nf = st.n_fields();
    std::vector<cplx> kz2;
    ModeBlocks across(nf);
    relief_transfer(st, polygon, k2_1, k2_2, perd, x0, y0, xs, ys, ns, phi_i, kz2, across);
    st.work.fit(nf);
    return interface_balance_error(across.w_plus.ref(), across.w_minus.ref(), across.v_plus.ref(),
                                   across.v_minus.ref(), st.kz_layer.data(), kz2.data(), k2_1, k2_2, st.n_orders,
                                   st.i0, st.work.f.ref(), st.work.ipiv.data());
}

// The rotation back into the TE/TM basis and the superstrate's half-space blocks are both
// per-order, so they enter as one set of blocks, Rot [[I, I], [V, -V]], and one bottom step.
void superstrate_step(StackState& st, double phi_i, cplx k2_sup, double d_sup, const StackTrace& trace) {
    const OrderTurn turn = order_turn(st, phi_i);
    emit(trace.label, "rt_link : rot");
    ModeBlocks& b = st.blocks;
    halfspace_in_frame(turn, st.kz_sup.data(), k2_sup, b, st.n_orders);
    b.shape = BlockShape::per_order;
    emit(trace.label, "rti_link: sup");
    if (incident_only(st)) {
        adm_to_refl_incident(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), st.bnd_matrix.ref(),
                             st.trans_matrix.ref(), st.chain, st.n_orders, st.i0, d_sup, st.kz_sup.data(), st.work,
                             b.shape);
        return;
    }
    bottom_link(st);
    layer_phase(d_sup, st.kz_sup.data(), st.kz_sup.data(), st.bnd_matrix.ref(), st.trans_matrix.ref(), st.n_orders);
}

}  // namespace vexint
