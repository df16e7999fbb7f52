#include "solver/stack.hpp"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "solver/conical_eigen.hpp"
#include "solver/field_matrices.hpp"
#include "solver/fourier.hpp"
#include "solver/kinematics.hpp"
#include "solver/matrix_kit.hpp"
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
}

void bottom_link(StackState& st) {
    ModeBlocks& b = st.blocks;
    adm_to_refl(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), st.bnd_matrix.ref(),
                st.trans_matrix.ref(), st.n_fields(), st.work);
}

void top_link(StackState& st) {
    ModeBlocks& b = st.blocks;
    refl_to_adm(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), st.bnd_matrix.ref(),
                st.trans_matrix.ref(), st.n_fields(), st.work);
}

}  // namespace

void stack_orders(StackState& st, int iomin, double k_grating, double kx0, double ky, cplx k2_sup) {
    st.ky = ky;
    order_wavevectors(iomin, st.n_orders, k_grating, kx0, ky, st.kx.data(), st.order_index.data(), st.kt2.data());
    order_kz(st.n_orders, true, k2_sup, st.order_index.data(), st.kt2.data(), st.kz_sup.data());
    count_propagating(st.n_orders, k2_sup.real(), st.kt2.data(), st.order_index.data(), st.n_prop_sup,
                      st.first_prop_sup);
}

void stack_substrate(StackState& st, cplx k2_sub, double d_sub, double phi_i, const StackTrace& trace) {
    order_kz(st.n_orders, true, k2_sub, st.order_index.data(), st.kt2.data(), st.kz_sub.data());
    count_propagating(st.n_orders, k2_sub.real(), st.kt2.data(), st.order_index.data(), st.n_prop_sub,
                      st.first_prop_sub);
    homog_layer_mats(st.n_orders, st.bnd_matrix.ref(), st.trans_matrix.ref(), st.kz_sub.data(), k2_sub, d_sub);
    rotation(st, phi_i);
    emit(trace.label, "rt_link : rot");
    top_link(st);
}

void homogeneous_layer_step(StackState& st, cplx k2_layer, double thickness, const StackTrace& trace) {
    order_kz(st.n_orders, true, k2_layer, st.order_index.data(), st.kt2.data(), st.kz_layer.data());
    ModeBlocks& b = st.blocks;
    field_mat_homog(st.n_orders, k2_layer, st.ky, st.kx.data(), st.kz_layer.data(), b.w_plus.ref(),
                    b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref());
    emit(trace.label, "rti_link: g1 ");
    bottom_link(st);
    layer_phase(thickness, st.kz_layer.data(), st.kz_layer.data(), st.bnd_matrix.ref(), st.trans_matrix.ref(),
                st.n_orders);
    emit(trace.label, "rt_link : g1");
    top_link(st);
}

void upright_grating_step(StackState& st, MatRef eps_toeplitz, MatRef recip_toeplitz, double thickness,
                          const StackTrace& trace) {
    const int n = st.n_orders;
    emit(trace.line, "passed 120");
    // The layer's arrays; mat_b takes the place of mat_a once that has been solved.
    CMatrix eps_inv(n, n), recip_inv(n, n), mat(n, n), eigvec1(n, n), eigvec2(n, n);
    std::vector<cplx> eigval1(static_cast<std::size_t>(n)), eigval2(static_cast<std::size_t>(n));
    // mat_a needs eps_toeplitz itself; after it both Toeplitz matrices serve as LU storage of
    // their own inversion.
    mat_a_conical(n, eps_toeplitz, st.kx.data(), mat.ref());
    cmat_inv_into(n, eps_toeplitz, eps_inv.ref(), st.work.ipiv.data());
    cmat_inv_into(n, recip_toeplitz, recip_inv.ref(), st.work.ipiv.data());
    eigen_gamma(n, mat.ref(), st.ky, st.gamma1.data(), eigval1.data(), eigvec1.ref());
    mat_b_conical(n, eps_inv.ref(), recip_inv.ref(), st.kx.data(), st.work1.ref(), mat.ref());
    eigen_gamma(n, mat.ref(), st.ky, st.gamma2.data(), eigval2.data(), eigvec2.ref());
    ModeBlocks& b = st.blocks;
    field_mat_grating(n, eigvec1.ref(), eigvec2.ref(), eigval1.data(), eigval2.data(), eps_inv.ref(),
                      recip_inv.ref(), st.ky, st.kx.data(), st.work1.ref(), st.work2.ref(), st.gamma1.data(),
                      st.gamma2.data(), b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref());
    emit(trace.label, "rti_link: g45");
    bottom_link(st);
    layer_phase(thickness, st.gamma1.data(), st.gamma2.data(), st.bnd_matrix.ref(), st.trans_matrix.ref(), n);
    emit(trace.label, "rt_link : g45");
    top_link(st);
}

void slanted_grating_step(StackState& st, MatRef eps_toeplitz, MatRef recip_toeplitz, double thickness,
                          double slant_angle_degrees, const StackTrace& trace) {
    const int n = st.n_orders;
    const int nf = st.n_fields();
    const int m = 2 * nf;
    emit(trace.line, "passed 125");
    // The system takes eps_toeplitz itself and the inverse of recip_toeplitz; the inverse of
    // eps_toeplitz is never read on this path, so it is not formed.
    CMatrix recip_inv(n, n);
    cmat_inv_into(n, recip_toeplitz, recip_inv.ref(), st.work.ipiv.data());
    // Lamellae turned by 180 degrees are the same lamellae. The eigen-solution takes forward
    // modes as those that decay along -s, s running along the lamellae; that is towards the
    // substrate only while cos(slant) > 0, so an angle beyond +/-90 degrees is brought back
    // into that range (remainder is exact and leaves smaller angles as they are).
    const double slant = std::remainder(slant_angle_degrees * std::numbers::pi / 180.0, std::numbers::pi);
    CMatrix sys(m, m), eigvec(m, m);
    std::vector<cplx> eigval(static_cast<std::size_t>(m > 0 ? m : 0));
    const std::size_t unf = static_cast<std::size_t>(nf > 0 ? nf : 0);
    if (st.gamma1.size() < unf) st.gamma1.resize(unf);
    if (st.gamma2.size() < unf) st.gamma2.resize(unf);
    mat_slanted(n, eps_toeplitz, recip_inv.ref(), slant, st.ky, st.kx.data(), sys.ref());
    eigen_slanted(m, sys.ref(), eigval.data(), eigvec.ref());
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
    emit(trace.label, "rti_link: g45");
    bottom_link(st);
    // The eigenvalues are wave numbers along the lamellae, which cross the layer over
    // thickness / cos(slant).
    phase_shift(thickness / std::cos(slant), st.gamma2.data(), st.gamma1.data(), st.bnd_matrix.ref(),
                st.trans_matrix.ref(), nf);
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

void superstrate_step(StackState& st, double phi_i, cplx k2_sup, double d_sup, const StackTrace& trace) {
    rotation(st, phi_i);
    emit(trace.label, "rt_link : rot");
    bottom_link(st);
    ModeBlocks& b = st.blocks;
    field_mat_halfspace(st.kz_sup.data(), k2_sup, b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(),
                        st.n_orders);
    emit(trace.label, "rti_link: sup");
    adm_to_refl_sym(b.w_plus.ref(), b.v_plus.ref(), st.bnd_matrix.ref(), st.trans_matrix.ref(), st.n_fields(),
                    st.work);
    layer_phase(d_sup, st.kz_sup.data(), st.kz_sup.data(), st.bnd_matrix.ref(), st.trans_matrix.ref(), st.n_orders);
}

}  // namespace vexint
