// Forms of the mode blocks that the system keeps without a caller in a run; they are built and
// tested like the rest; block layout as in solver/field_matrices.hpp. A run sets up the
// half-spaces in solver/stack.cpp, with rot_mat's basis change, and takes a grating layer's
// blocks from field_mat_grating.
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// Mode blocks of a half-space in its own TE/TM basis: w = I, v_plus = diag(kz, -kz/k2),
// v_minus = -v_plus.
void field_mat_halfspace(const cplx* kz, cplx k2, MatRef w_plus, MatRef w_minus, MatRef v_plus,
                         MatRef v_minus, int n_orders);

// Half-space blocks with the factor one half: m1 = diag(kz, -kz/k2) / 2, m2 = m4 = I / 2,
// m3 = -m1.
void half_mat_old(const cplx* kz, cplx k2, MatRef m1, MatRef m2, MatRef m3, MatRef m4, int n_orders);

// Grating-layer blocks from other factors: s1 = c d, s2 = -d b diag(a_diag), m1 = m2 =
// [[a, 0], [0, b]], m3 = [[a diag(q_diag), (ky/h) Kx b diag(p_diag)^-1],
// [(ky/h) Kx a diag(s_diag)^-1, c d b diag(a_diag)]], m4 = m3 with its diagonal blocks negated.
void field_mat_old(int n_orders, double h, MatRef a, MatRef b, const cplx* s_diag, const cplx* p_diag,
                   MatRef c, MatRef d, double ky, const double* kx, MatRef s1, MatRef s2, const cplx* q_diag,
                   const cplx* a_diag, MatRef m1, MatRef m2, MatRef m3, MatRef m4);

}  // namespace vexint
