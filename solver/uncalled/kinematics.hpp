// Forms of the order kinematics that the system keeps without a caller in a run; they are built
// and tested like the rest. A run takes kz from order_kz and counts the propagating orders with
// count_propagating (solver/kinematics.hpp).
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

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
