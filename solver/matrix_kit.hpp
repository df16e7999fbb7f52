// Dense complex matrix operations shared by the solver core.
// Matrices are n x n, column-major, contiguous (leading dimension n) unless a view says otherwise.
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// a := a^-1 through an LU solve against the identity. info is ZGESV's status; for an exactly
// singular matrix `a` comes back as the identity and info > 0. Requires n >= 1.
void cmat_inv(int n, MatRef a, int& info);

// C := A B as a plain triple loop. C must not share storage with A or B.
void cmat_mul(int n, MatRef a, MatRef b, MatRef c);

// A := c I (every element written).
void cmat_set_diag(int n, MatRef a, cplx c);

// M := (a^2 A + b^2 B)^-1; a singular sum yields the identity. Requires n >= 1.
void weighted_sum_inverse(int n, double a, double b, MatRef A, MatRef B, MatRef M);

}  // namespace vexint
