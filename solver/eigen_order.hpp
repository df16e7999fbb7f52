// Ordering of eigenpairs so that an eigenvector matrix can serve as a layer's mode matrix.
// Every routine moves an eigenvalue and its eigenvector column together. Positions and
// permutations are 0-based: perm[i] = j means "position i receives what stood at j".
#pragma once

#include <cstddef>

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

// Shared with the uncalled forms in solver/uncalled/eigen_order.hpp.

// n as a size; 0 for n < 0.
std::size_t usize(int n);

// Columns 0..n-1 of `to` := those of `from`, n elements each.
void copy_columns(int n, MatRef from, MatRef to);

// Exchanges eigenpairs i and j; the eigenvectors have n elements.
void swap_entries(int n, cplx* w, MatRef v, int i, int j);

}  // namespace vexint
