#include "driver/grating_step.hpp"

#include "driver/run_limits.hpp"
#include "driver/stack_reader.hpp"
#include "solver/fourier.hpp"

namespace vexint {

void grating_layer_step(int kind, int ieps, cplx* k2_samples, const double* xs_lamellar, double thickness,
                        double slant_angle, double perd, StackState& st, GratingWork& gw,
                        const StackTrace& trace) {
    const int n = st.n_orders;
    // The run start sized memory for upright layers; the slanted eigen-problem has side 4 N.
    if (slant_angle != 0.0) check_memory(n, true, status_slanted_memory);
    gw.eps_toeplitz.resize_for_overwrite(n, n);
    gw.recip_toeplitz.resize_for_overwrite(n, n);
    if (kind == 4)
        toeplitz_lamellar(ieps, k2_samples, xs_lamellar, n, gw.eps_toeplitz.ref(), gw.recip_toeplitz.ref(), perd);
    else
        toeplitz_fft(ieps, k2_samples, n, gw.eps_toeplitz.ref(), gw.recip_toeplitz.ref());
    grating_layer_solve(st, gw.eps_toeplitz.ref(), gw.recip_toeplitz.ref(), thickness, slant_angle, trace);
}

}  // namespace vexint
