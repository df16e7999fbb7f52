// Orderings of eigenpairs that the system keeps without a caller in a run; they are built and
// tested like the rest. Conventions as in solver/eigen_order.hpp. A run orders a slanted layer's
// eigenpairs with sort_eigen and orient_real_modes.
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// Sorts by ascending Im w, then exchanges positions n-1-k and n/2+k for k < (n/2)/2.
void sort_eigen_imag(int n, cplx* w, MatRef v);

// Exchanges the first and the second n/2 positions; for odd n the last entry stays.
void swap_halves(int n, cplx* w, MatRef v);

// Splits n/2 consecutive pairs of src: dst[k] = first member of pair k, dst[n/2 + k] = second;
// positions give each dst entry's index in src. For odd n, dst[n-1] and positions[n-1] are
// left as they were.
void split_pairs(int n, const double* src, double* dst, int* positions);

// Sorts by ascending modulus (a receives the moduli, in sorted order), then places the sorted
// sequence middle-out: n/2, n/2-1, n/2+1, n/2-2, ... (0-based) receive the 1st, 2nd, 3rd, ...
// wtmp (n) and vtmp (n x n) are scratch.
void sort_eigen_abs(int n, cplx* w, cplx* wtmp, MatRef v, double* a, MatRef vtmp);

// Orders by a companion vector g that moves with w and v: descending Re g; then the tail from
// the first Re g below single-precision 1e-10 ascending by Im g; then the middle-out placement of
// sort_eigen_abs. wtmp, gtmp, key (n) and vtmp (n x n) are scratch.
void sort_eigen_re_im(int n, cplx* w, cplx* wtmp, MatRef v, cplx* g, cplx* gtmp, MatRef vtmp, double* key);

}  // namespace vexint
