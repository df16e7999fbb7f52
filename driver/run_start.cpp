#include "driver/run_start.hpp"

#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vexint {

namespace {

constexpr double pi = std::numbers::pi;

// Truncation toward zero into a 32-bit order number. Values beyond the range (and NaN)
// saturate so that the range check rejects them instead of the conversion overflowing.
int truncate_order(double value) {
    const double t = std::trunc(value);
    if (!(t >= -double(INT_MAX))) return -INT_MAX;
    if (!(t <= double(INT_MAX))) return INT_MAX;
    return static_cast<int>(t);
}

}  // namespace

void apply_parameter(RunParams& run, int selector, double value) {
    switch (selector) {
        case 0: run.lambda = value; break;
        case 1:
            run.iomax = truncate_order(value);
            run.iomin = -run.iomax;
            break;
        case 2: run.theta_i = value; break;
        case 4: run.phi_i = value; break;
        default: break;
    }
}

void replace_from_command_line(RunParams& run) {
    // Without argument 1 the run keeps its input file: the selector's default 0 would
    // otherwise set the wavelength to 0.
    if (!run.has_param1) return;
    apply_parameter(run, run.i_param1, run.param1);
    if (run.n_params == 2) apply_parameter(run, run.i_param2, run.param2);
}

bool order_range_usable(int iomin, int iomax) {
    if (iomin > 0 || iomax < 0) return false;
    // The slanted-layer system has side 4 N, which LAPACK takes as a 32-bit count.
    const std::int64_t n = std::int64_t{iomax} - iomin + 1;
    return n <= INT_MAX / 4;
}

void medium_wave_numbers(RunParams& run) {
    run.k0 = (pi + pi) / run.lambda;
    run.k0_sq = run.k0 * run.k0;
    const double n_re = run.n_sup.real(), n_im = run.n_sup.imag();
    run.k2_sup = cplx(run.k0_sq * (n_re * n_re - n_im * n_im), run.k0_sq * (2.0 * n_re * n_im));
    run.k_sup = n_re * run.k0;
}

void incidence_wave_numbers(RunParams& run) {
    run.theta_i = run.theta_i * pi / 180.0;
    run.phi_i = run.phi_i * pi / 180.0;
    run.k_grating = (pi + pi) / run.perd;
    run.kx0 = (std::sin(run.theta_i) * run.k_sup) * std::cos(run.phi_i);
    run.ky = (std::sin(run.theta_i) * run.k_sup) * std::sin(run.phi_i);
}

}  // namespace vexint
