// The two eigenproblems of an upright lamellar layer under conical incidence.
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// mat_a := Kx^2 - eps_toeplitz: the modes whose electric component along the grating vector
// vanishes.
void mat_a_conical(int n_orders, MatRef eps_toeplitz, const double* kx, MatRef mat_a);

// mat_b := (Kx eps_toeplitz_inv Kx - I) recip_toeplitz_inv: the modes whose magnetic component
// along the grating vector vanishes. `work` is scratch and holds the first factor on return.
void mat_b_conical(int n_orders, MatRef eps_toeplitz_inv, MatRef recip_toeplitz_inv, const double* kx,
                   MatRef work, MatRef mat_b);

// Eigenvalues w_i and right eigenvectors of `mat` (destroyed) in the order LAPACK returns them,
// and gamma_i = i sqrt(w_i + ky^2) on the branch Im gamma > 0, or Re gamma >= 0 where
// |Im gamma| < 1e-10 k0 / 2 pi (k0 = 2 pi / lambda; solver/wave_scale.hpp). Returns false when
// the eigen-solver failed; gamma is filled all the same, and the caller only reports the failure
// (eigen_failure_line).
bool eigen_gamma(int n, MatRef mat, double ky, cplx* gamma, cplx* eigval, MatRef eigvec, double k0);

// The console line of a failed eigen_gamma; the run goes on.
inline constexpr const char* eigen_failure_line = " error during eigenroutine";

}  // namespace vexint
