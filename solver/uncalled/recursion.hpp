// Link-step forms that the system keeps without a caller in a run; they are built and tested like
// the rest. A run takes the general steps of solver/recursion.hpp (and their per-order and upright
// forms) for every layer, interface and half-space.
#pragma once

#include "solver/matrix.hpp"
#include "solver/recursion.hpp"

namespace vexint {

// Symmetric top step: X := v (I - X) [w (I + X)]^-1, T := T [w (I + X)]^-1.
void refl_to_adm_sym(MatRef w, MatRef v, MatRef bnd_matrix, MatRef trans_matrix, int n, RecursionWork& work,
                     BlockShape shape = BlockShape::full, TransChain* chain = nullptr);

// Symmetric bottom step: X := (X w + v)^-1 (v - X w), then T := T w (I + X).
void adm_to_refl_sym(MatRef w, MatRef v, MatRef bnd_matrix, MatRef trans_matrix, int n, RecursionWork& work,
                     BlockShape shape = BlockShape::full, TransChain* chain = nullptr);

// Symmetric steps for w = I and a diagonal V: V = diag(u) when `v_is_u`, else diag(-u/c).
// The _diag forms read and write only the diagonals of X and T; the _homog forms take full X
// and T, return V's diagonal (refl_to_adm_homog) or that of 0.5 V^-1 (adm_to_refl_homog) in s,
// and use the caller's n x n work matrices w1, w2 (their products are plain loops, no BLAS).
void refl_to_adm_diag(bool v_is_u, const cplx* u, cplx c, MatRef x, MatRef t, int n);
void refl_to_adm_homog(bool v_is_u, const cplx* u, cplx c, cplx* s, MatRef x, MatRef t, MatRef w1, MatRef w2,
                       int n);
void adm_to_refl_diag(bool v_is_u, const cplx* u, cplx c, MatRef x, MatRef t, int n);
void adm_to_refl_homog(bool v_is_u, const cplx* u, cplx c, cplx* s, MatRef x, MatRef t, MatRef w1, MatRef w2,
                       int n);

}  // namespace vexint
