// Ordering of eigenpairs so that an eigenvector matrix can serve as a layer's mode matrix.
// Every routine moves an eigenvalue and its eigenvector column together. Positions and
// permutations are 0-based: perm[i] = j means "position i receives what stood at j".
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// Orders the m eigenpairs of a slanted layer in place: positions 0..m/2-1 hold the forward
// modes, m/2..m-1 the backward ones, and position j is paired with m/2 + j.
// Eigenvalues with |Im w| <= 1e-10 form the real group (keyed by Re w), all others the complex
// group (keyed by Im w). Every eigenpair appears exactly once in the result.
void sort_eigen(int m, cplx* eigval, MatRef eigvec);

// eigval[i] := old eigval[perm[i]], column i of eigvec := old column perm[i].
// perm must be a permutation of 0..m-1.
void perm_eigen(int m, cplx* eigval, MatRef eigvec, const int* perm);

// Mirror pairing of the complex group C (positions 0..nc-1, ascending Im) and the real group R
// (positions nc..m-1, ascending Re): the first half gets C's lower and R's lower halves, the
// second half, position for position, their mirrors from the top. A group of odd size leaves its
// middle member unpaired; such members take the last position of a half (see the .cpp).
// Nothing is changed unless nc >= 0, nr >= 0 and nc + nr = m.
void pair_eigen(int m, int nc, int nr, cplx* w, MatRef v);

// Stable insertion sort of keys into sorted (ascending); positions[k] is the input index of
// sorted[k]. Equal keys keep their input order.
void sort_keys(int n, const double* keys, double* sorted, int* positions);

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
