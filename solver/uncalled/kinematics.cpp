// Order kinematics without a caller in a run (see the header).
#include "solver/uncalled/kinematics.hpp"

#include <cmath>

#include "solver/constants.hpp"
#include "solver/kinematics.hpp"
#include "solver/wave_scale.hpp"

namespace vexint {

void order_kz_rotated(int n_orders, bool sign_rule, cplx k2, const int* order_index, const double* kt2,
                      const double* x, cplx* result, double angle, double k0) {
    // The grazing tolerance scales with k0. normal_component uses it to decide an order's kz.
    const double grazing = squared_wave_tolerance(kGrazing, k0);
    const double rad = angle * degree;
    const double s = std::sin(rad);
    const double c = std::cos(rad);
    for (int j = 0; j < n_orders; ++j) {
        const cplx kz = normal_component(sign_rule, k2, kt2[order_index[j]], grazing);
        // x is real, so only the real part picks up the tangential term. At angle 0 the result is
        // kz; at 90 it is x(order_index(j)).
        result[j] = cplx(c * kz.real() + s * x[order_index[j]], c * kz.imag());
    }
}

void csqrt_signed(cplx& result, cplx z, double s) {
    const double r = std::sqrt(z.real() * z.real() + z.imag() * z.imag());
    // The real part is never negative. For z = -4 and s = -1, r = 4 and the result is (0, -2).
    result = cplx(std::sqrt(0.5 * (r + z.real())), s * std::sqrt(0.5 * (r - z.real())));
}

void mark_propagating(int n_orders, double k2_re, const double* kt2, const int* order_index, int& count,
                      int* mask) {
    // count starts from zero, so it holds only the orders of this call.
    count = 0;
    for (int i = 0; i < n_orders; ++i) {
        // mask is indexed by position i, while kt2 is read at order_index[i].
        mask[i] = propagates(k2_re, kt2[order_index[i]]) ? 1 : 0;
        count += mask[i];
    }
}

}  // namespace vexint
