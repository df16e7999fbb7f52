// Thin wrappers over the double-complex BLAS and LAPACK routines the solver calls.
// Nothing else in the tree names a Fortran symbol.
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// LU solve A X = B (ZGESV). A is overwritten by its factors, B by the solution.
// Returns LAPACK's INFO.
int zgesv(int n, int nrhs, MatRef a, int* ipiv, MatRef b);

// Solve with the LU factors and pivots that ZGESV left in A (ZGETRS): A X = B for trans 'N',
// A^T X = B for 'T'. B is overwritten by the solution. Returns LAPACK's INFO.
int zgetrs(char trans, int n, int nrhs, MatRef a, const int* ipiv, MatRef b);

// C := alpha op(A) op(B) + beta C (ZGEMM); op is 'N', 'T' or 'C'.
void zgemm(char transa, char transb, int m, int n, int k, cplx alpha, MatRef a, MatRef b, cplx beta,
           MatRef c);

// Eigenvalues and right eigenvectors of a general complex matrix (ZGEEVX) with the given
// balancing option ('N', 'P', 'S' or 'B'); no left eigenvectors, no condition numbers.
// `a` is overwritten. `lwork` is the complex workspace length handed to LAPACK as it stands.
// Returns LAPACK's INFO.
int zgeevx_right(char balanc, int n, MatRef a, cplx* w, MatRef vr, int lwork);

// Exchange of two complex vectors (ZSWAP) and copy (ZCOPY), unit strides.
void zswap(int n, cplx* x, cplx* y);
void zcopy(int n, const cplx* x, cplx* y);

}  // namespace vexint
