#include "driver/grating_step.hpp"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "solver/fourier.hpp"
#include "solver/matrix_kit.hpp"
#include "solver/slanted.hpp"

namespace vexint {

namespace {

void emit(const std::function<void(std::string_view)>& sink, std::string_view text) {
    if (sink) sink(text);
}

// The slanted layer's 4N system couples both field groups, so its eigenvectors are the mode
// blocks themselves: forward modes in the first 2N columns, f above g.
void slanted_layer(double thickness, double slant_angle, StackState& st, GratingWork& gw,
                   const StackTrace& trace) {
    const int n = st.n_orders;
    const int nf = st.n_fields();
    const int m = 2 * nf;
    emit(trace.line, "passed 125");
    gw.recip_toeplitz_inv.resize(n, n);
    cmat_inv_into(n, gw.recip_toeplitz.ref(), gw.recip_toeplitz_inv.ref(), st.work.ipiv.data());
    // Product first, then the division: the radian value of the angle as read.
    const double slant = slant_angle * std::numbers::pi / 180.0;
    gw.sys_mat.resize(m, m);
    gw.eigvec.resize(m, m);
    gw.eigval.resize(static_cast<std::size_t>(m));
    st.gamma1.resize(static_cast<std::size_t>(nf));
    st.gamma2.resize(static_cast<std::size_t>(nf));
    mat_slanted(n, gw.eps_toeplitz.ref(), gw.recip_toeplitz_inv.ref(), slant, st.ky, st.kx.data(),
                gw.sys_mat.ref());
    eigen_slanted(m, gw.sys_mat.ref(), gw.eigval.data(), gw.eigvec.ref());

    ModeBlocks& b = st.blocks;
    const CMatrix& v = gw.eigvec;
    for (int c = 0; c < nf; ++c)
        for (int r = 0; r < nf; ++r) {
            b.w_plus(r, c) = v(r, c);
            b.w_minus(r, c) = v(r, nf + c);
            b.v_plus(r, c) = v(nf + r, c);
            b.v_minus(r, c) = v(nf + r, nf + c);
        }
    for (int i = 0; i < nf; ++i) {
        st.gamma1[static_cast<std::size_t>(i)] = gw.eigval[static_cast<std::size_t>(i)];
        st.gamma2[static_cast<std::size_t>(i)] = gw.eigval[static_cast<std::size_t>(nf + i)];
    }

    emit(trace.label, "rti_link: g45");
    adm_to_refl(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), st.bnd_matrix.ref(),
                st.trans_matrix.ref(), nf, st.work);
    // The modes travel along the lamellae, a path longer than the thickness by 1 / cos(slant);
    // at 90 degrees cos is about 6e-17, not 0, and the huge path is used as it comes.
    const double d_slant = thickness / std::cos(slant);
    phase_shift(d_slant, st.gamma2.data(), st.gamma1.data(), st.bnd_matrix.ref(), st.trans_matrix.ref(), nf);
    emit(trace.label, "rt_link : g45");
    refl_to_adm(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), st.bnd_matrix.ref(),
                st.trans_matrix.ref(), nf, st.work);
}

}  // namespace

void grating_layer_step(int kind, int ieps, cplx* k2_samples, const double* xs_lamellar, double thickness,
                        double slant_angle, double perd, StackState& st, GratingWork& gw,
                        const StackTrace& trace) {
    const int n = st.n_orders;
    gw.eps_toeplitz.resize(n, n);
    gw.recip_toeplitz.resize(n, n);
    if (kind == 4)
        toeplitz_lamellar(ieps, k2_samples, xs_lamellar, n, gw.eps_toeplitz.ref(), gw.recip_toeplitz.ref(), perd);
    else
        toeplitz_fft(ieps, k2_samples, n, gw.eps_toeplitz.ref(), gw.recip_toeplitz.ref());
    if (slant_angle == 0.0)
        upright_grating_step(st, gw.eps_toeplitz.ref(), gw.recip_toeplitz.ref(), thickness, trace);
    else
        slanted_layer(thickness, slant_angle, st, gw, trace);
}

}  // namespace vexint
