#include "solver/kinematics.hpp"

#include <cmath>

#include "solver/matrix_kit.hpp"
#include "solver/wave_scale.hpp"

namespace vexint {

// `grazing` is kGrazing in the run's units. Held as a fraction of k0^2, the band and the lifted
// kz keep their place among the orders whatever the length unit: an absolute band would cover
// ever more evanescent orders as the wavelength grows.
cplx normal_component(bool sign_rule, cplx k2, double kt2, double grazing) {
    cplx d(k2.real() - kt2, k2.imag());
    // A grazing order would give kz = 0 and a singular half-space block; lift it off zero.
    if (std::abs(d.real()) < grazing && std::abs(d.imag()) < grazing) d.real(grazing);
    // The principal root honours the sign of a zero Im d on the negative real axis, so an
    // evanescent order of a lossless medium decays into +i.
    cplx kz = std::sqrt(d);
    if (sign_rule && kz.real() + kz.imag() < 0.0) kz = sub_from_zero(kz);
    return kz;
}

bool propagates(double k2_re, double kt2) { return k2_re - kt2 >= 0.0; }

void order_wavevectors(int iomin, int n_orders, double k_grating, double kx0, double ky, double* kx,
                       int* order_index, double* kt2) {
    const double ky2 = ky * ky;
    for (int i = 0; i < n_orders; ++i) {
        order_index[i] = i;
        // The order number in double: iomin + i may lie outside int for absurd ranges.
        kx[i] = (static_cast<double>(iomin) + static_cast<double>(i)) * k_grating + kx0;
        kt2[i] = kx[i] * kx[i] + ky2;
    }
}

void order_kz(int n_orders, bool sign_rule, cplx k2, const int* order_index, const double* kt2, cplx* kz,
              double k0) {
    const double grazing = squared_wave_tolerance(kGrazing, k0);
    for (int j = 0; j < n_orders; ++j) kz[j] = normal_component(sign_rule, k2, kt2[order_index[j]], grazing);
}

void count_propagating(int n_orders, double k2_re, const double* kt2, const int* order_index, int& n_prop,
                       int& first_prop) {
    n_prop = 0;
    for (int i = 0; i < n_orders; ++i) {
        if (!propagates(k2_re, kt2[order_index[i]])) continue;
        if (n_prop == 0) first_prop = i;
        ++n_prop;
    }
}

}  // namespace vexint
