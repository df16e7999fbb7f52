// Wave vectors of the retained diffraction orders: tangential components shared by every layer,
// normal components in a homogeneous medium, and which orders propagate there.
// Vectors hold n_orders elements; element i stands for order iomin + i. Wave numbers are in
// radians per length unit, not normalised; k2 is a medium's k0^2 n^2, and k0 = 2 pi / lambda
// scales the grazing guard (solver/wave_scale.hpp).
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// kx(i) = (iomin + i) k_grating + kx0, kt2(i) = kx(i)^2 + ky^2, order_index(i) = i.
void order_wavevectors(int iomin, int n_orders, double k_grating, double kx0, double ky, double* kx,
                       int* order_index, double* kt2);

// kz(j) = sqrt(k2 - kt2(order_index(j))), principal branch; with sign_rule the root is turned into
// the half-plane Re + Im >= 0. A grazing order (both parts of k2 - kt2 within 1e-8 (k0 / 2 pi)^2
// of zero) gets Re(k2 - kt2) := 1e-8 (k0 / 2 pi)^2, so kz = 1e-4 k0 / 2 pi when Im k2 = 0.
void order_kz(int n_orders, bool sign_rule, cplx k2, const int* order_index, const double* kt2, cplx* kz,
              double k0);

// Counts the orders with k2_re - kt2 >= 0. first_prop (0-based) is written only when one exists.
void count_propagating(int n_orders, double k2_re, const double* kt2, const int* order_index, int& n_prop,
                       int& first_prop);

// Shared with the uncalled forms in solver/uncalled/kinematics.hpp.

// Band around zero inside which an order counts as grazing, in squared wave numbers at k0 = 2 pi.
inline constexpr double kGrazing = 1e-8;

// kz of one order, as order_kz forms it; `grazing` is kGrazing in the run's units.
cplx normal_component(bool sign_rule, cplx k2, double kt2, double grazing);

// Whether an order with k2_re - kt2 >= 0 propagates; an exact zero does, a NaN does not.
bool propagates(double k2_re, double kt2);

}  // namespace vexint
