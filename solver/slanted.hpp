// Slanted lamellar layers: the 4N x 4N first-order system that couples the four tangential
// field components of all N orders, and its eigen-solution.
//
// Rows and columns 0..2N-1 belong to the f group (components along the grating lines), 2N..4N-1
// to the g group (components along the grating vector), each group as two blocks of N orders.
// An eigenvalue is the propagation constant along the lamellae, which lean by slant_angle from
// the layer normal towards +x: in a homogeneous medium it is kx sin(slant) +/- kz cos(slant),
// the wave vector (kx, +/-kz) projected on the lamella direction. Propagating through a layer of
// thickness d means travelling d / cos(slant) along that direction.
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// System matrix of a slanted layer (sys_mat, 4N x 4N, every element written).
// eps_toeplitz: Toeplitz matrix of k0^2 n^2; recip_toeplitz_inv: inverse of the Toeplitz matrix
// of its reciprocal; kx: N order wave numbers; slant_angle in radians. Nothing is done for
// n_orders < 1 (also in mat_slanted_old).
void mat_slanted(int n_orders, MatRef eps_toeplitz, MatRef recip_toeplitz_inv, double slant_angle, double ky,
                 const double* kx, MatRef sys_mat);

// Eigenvalues and right eigenvectors of sys_mat (m x m, destroyed), ordered by sort_eigen and
// orient_real_modes: the first m/2 pairs are the forward modes (carrying power or decaying
// towards the substrate), the last m/2 the backward ones.
// k0 = 2 pi / lambda is the vacuum wave number of the run whose system this is. The system is
// solved and ordered in the units of a wavelength of one length unit (solver/wave_scale.hpp) and
// the eigenpairs are returned in the run's units; at k0 = 2 pi nothing is rescaled.
// The eigen-solver's status is not examined. Nothing is done for m < 1.
void eigen_slanted(int m, MatRef sys_mat, cplx* eigval, MatRef eigvec, double k0);

// Moves propagating modes into the half their power flows to. sort_eigen splits the eigenvalues
// within 1e-10 of the real axis by their real parts, but under a steep slant a forward mode's
// wave number along the lamellae, kx sin(slant) - kz cos(slant), can exceed a backward one's;
// a backward mode among the forward ones makes the link steps invert a singular matrix where
// the medium below takes that mode without reflection (a layer matched to its substrate).
// Each such mode is exchanged with a misplaced mode of the other half, position for position;
// eigenpairs already in their half keep sort_eigen's places. Modes whose flux is too small to
// tell a direction are left where they are. m = 4N, eigvec in the system's row layout.
void orient_real_modes(int m, cplx* eigval, MatRef eigvec);

// Shared with the uncalled forms in solver/uncalled/slanted.hpp.

// Writes the 16 blocks of the slanted system from
//   t1 = (c^2 E + s^2 P)^-1, t2 = t1 P, t3 = P t1, t4 = P t1 E.
// At slant 0 (c = 1, s = 0) t1 = E^-1 and t4 = P, and the system is the upright layer's
// conical one.
void fill_slanted_system(int n, double s, double c, double ky, const double* kx, MatRef eps, MatRef t1, MatRef t2,
                         MatRef t3, MatRef t4, MatRef sys);

}  // namespace vexint
