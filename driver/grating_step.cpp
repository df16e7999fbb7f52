#include "driver/grating_step.hpp"

#include <cmath>

#include "driver/run_limits.hpp"
#include "driver/run_stop.hpp"
#include "driver/stack_reader.hpp"
#include "solver/fourier.hpp"

namespace vexint {

void grating_layer_step(int kind, int ieps, cplx* k2_samples, const double* xs_lamellar, double thickness,
                        double slant_angle, double perd, StackState& st, GratingWork& gw,
                        const StackTrace& trace) {
    const int n = st.n_orders;
    // Lamellae at 90 degrees lie in the layer's planes, which no lamellar layer describes: its
    // length along them, thickness / cos(slant), would rest on a cosine that is only rounding.
    // Next to 90 degrees that length carries the rounding of the eigen-solution so far that a
    // lossless layer stops conserving energy: by 1e-8 from 0.01 degrees off for layers 4 to 20
    // wavelengths thick at 81 orders, by 1e-2 and more within 1e-10 degrees (docs/slant_limit.md).
    // The band keeps a factor of 10 in the angle. The reduction by 180 degrees in degrees is
    // exact, so this is the angle the solver would see.
    if (std::fabs(std::remainder(slant_angle, 180.0)) > max_slant_angle)
        stop_run(" Error: slant angle beyond +-89.9 degrees, lamellae lying flat (stack/RCWA)", status_flat_lamellae);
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
