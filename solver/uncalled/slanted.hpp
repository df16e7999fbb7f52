// Slanted-layer forms that the system keeps without a caller in a run; they are built and tested
// like the rest. A run builds a slanted layer's system with mat_slanted and solves it with
// eigen_slanted (solver/slanted.hpp).
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// A simplified system: with c, s the cosine and sine of the slant, T = (c^2 E + s^2 P)^-1 is
// replaced by eps_toeplitz_inv, T P and P T by the identity and P T E by P. It equals
// mat_slanted's system at slant 0 only.
void mat_slanted_old(int n_orders, MatRef eps_toeplitz, MatRef eps_toeplitz_inv, MatRef recip_toeplitz_inv,
                     double slant_angle, double ky, const double* kx, MatRef sys_mat);

// R := A V - V diag(w), all n x n.
void eigen_residual(int n, MatRef a, MatRef v, const cplx* w, MatRef r);

}  // namespace vexint
