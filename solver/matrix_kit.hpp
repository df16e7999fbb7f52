// Dense complex matrix operations shared by the solver core.
// Matrices are n x n, column-major; the routines address them through the views' leading
// dimensions. Routines with an explicit n do nothing for n <= 0 unless said otherwise.
#pragma once

#include <vector>

#include "solver/matrix.hpp"

namespace vexint {

// Negation as a subtraction from zero of each part: a zero part comes out +0, never -0, so a
// later branch cut (square root, logarithm) sees the same sign whatever the zero's history.
inline cplx sub_from_zero(cplx z) { return cplx(0.0 - z.real(), 0.0 - z.imag()); }

// a := a^-1 through an LU solve against the identity. info is ZGESV's status; for an exactly
// singular matrix `a` comes back as the identity and info > 0. n <= 0 gives info 0.
void cmat_inv(int n, MatRef a, int& info);

// inv := a^-1 as cmat_inv computes it, without its allocations and final copy: `a` is
// overwritten by its LU factors, `ipiv` holds n pivots, `inv` must not overlap `a`.
// Returns ZGESV's status; a singular `a` gives the identity in `inv`.
int cmat_inv_into(int n, MatRef a, MatRef inv, int* ipiv);

// Solves A X = B (A n x n, B n x nrhs; X overwrites B) by LU with partial pivoting after scaling
// the rows and then the columns of A by powers of 2, each to a largest element in [1/2, 1).
// Rows and columns of a field matrix carry different powers of the wave number; scaled so, the
// pivots do not depend on the length unit. A is left with scaled factors. When A is singular
// (INFO > 0) B is left as it was. Returns LAPACK's INFO.
int solve_equilibrated(int n, int nrhs, MatRef a, int* ipiv, MatRef b);

// The same, handing back the powers of 2 of R (`row`) and C (`col`) with the factors of R A C in
// A, for a caller that solves with them again later.
int solve_equilibrated(int n, int nrhs, MatRef a, int* ipiv, MatRef b, std::vector<double>& row,
                       std::vector<double>& col);

// Eigenvalues and right eigenvectors of the general n x n matrix `a` (destroyed) by ZGEEVX with
// the given balancing and workspace length. A matrix with a non-finite element is not handed to
// LAPACK, which would only complain about its arguments on the console; then, and when the
// solver does not converge, what was not computed (every eigenvector, the eigenvalues that did
// not converge) becomes NaN, so that a failure shows in the results instead of leftover numbers.
// Returns LAPACK's INFO, or -1 for a non-finite matrix. n <= 0 does nothing and returns 0.
int eigen_or_nan(char balanc, int n, MatRef a, cplx* w, MatRef vr, int lwork);

// C := A B as a plain triple loop. C must not share storage with A or B. Its symbol is the
// plain C name "cmat_mul": the benchmark wraps it at link time (--wrap) by that name, which
// stays the same whatever the parameters, where a mangled name would silently stop matching.
extern "C" void cmat_mul(int n, MatRef a, MatRef b, MatRef c);

// C := alpha A B through ZGEMM. C must not share storage with A or B.
void cmat_gemm(int n, cplx alpha, MatRef a, MatRef b, MatRef c);

// A := c I (every element written).
void cmat_set_diag(int n, MatRef a, cplx c);

// M := (a^2 A + b^2 B)^-1; a singular sum yields the identity.
void weighted_sum_inverse(int n, double a, double b, MatRef A, MatRef B, MatRef M);

// A := B (destination first).
void cmat_copy(int n, MatRef a, MatRef b);

// C := A B for 2 x 2 column-major matrices of four values each. A and B are read whole before
// C is written, so C may share storage with either.
void c2x2_mul(const cplx* a, const cplx* b, cplx* c);

// B := diag(d) A (row scaling); B may be A.
void diag_mul_cmat(int n, const cplx* d, MatRef a, MatRef b);

// B := A + a I, or B := -(A + a I) with `negate`; B may be A.
void cmat_shift(bool negate, int n, cplx a, MatRef A, MatRef B);

// C := A + B with `add`, else C := A - B; C may be A or B.
void cmat_add_sub(bool add, int n, MatRef A, MatRef B, MatRef C);

}  // namespace vexint
