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

// Projection of each order's wave vector (x tangential, kz as order_kz gives it) on an axis turned
// by `angle` degrees: cos(angle) kz + sin(angle) x(order_index(j)).
void order_kz_rotated(int n_orders, bool sign_rule, cplx k2, const int* order_index, const double* kt2,
                      const double* x, cplx* result, double angle, double k0);

// Square root of z whose imaginary part takes its sign from s, not from Im z.
void csqrt_signed(cplx& result, cplx z, double s);

// mask(i) = 1 for an order with k2_re - kt2 >= 0, else 0; count = their number.
void mark_propagating(int n_orders, double k2_re, const double* kt2, const int* order_index, int& count,
                      int* mask);

}  // namespace vexint
