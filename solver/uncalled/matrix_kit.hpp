// Forms of the complex matrix kit that the system keeps without a caller in a run; they are
// built and tested like the rest. The kit a run uses is solver/matrix_kit.hpp.
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

void swap_complex(cplx& x, cplx& y);

// Empty routines, kept as members of the kit.
void noop_stub();
void noop_routine();

// Z := a X + b Y elementwise; the weights enter unsquared.
void cmat_lincomb(int n, double a, double b, MatRef x, MatRef y, MatRef z);

// A := b A in place.
void cmat_scale(int n, MatRef a, double b);

// A := -A in place.
void cmat_neg(int n, MatRef a);

// a := b for n complex values.
void cvec_copy(int n, cplx* a, const cplx* b);

// Frobenius norm accumulated row by row in single precision, as the routine has always
// returned it; it loses digits that a double sum would keep.
float cmat_frob_norm(int n, MatRef a);

// Z := 0 and I := identity.
void zero_identity(int n, MatRef z, MatRef i);

}  // namespace vexint
