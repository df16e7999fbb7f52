// Mode blocks of layers and half-spaces, and the per-order rotation between the orders' TE/TM
// basis and the stack's fixed frame.
//
// Every result is a 2N x 2N view (N = n_orders) made of four N x N blocks; only rows and
// columns 0..2N-1 are written, whatever the views' leading dimension. Index m and N + m
// belong to diffraction order m. In the fixed frame the first field group holds E and H along
// the grating lines, the second H and E along the grating vector; in the half-space basis the
// first group holds the component normal to each order's plane of incidence (E for TE, H for
// TM), the second the matching in-plane tangential components.
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// Basis change (f; g) = [[w_plus, w_minus], [v_plus, v_minus]] (f'; g') from the half-space
// basis (primed) into the fixed frame. An order at normal incidence takes its plane of
// incidence from the azimuth `phi` (radians), and there `sign` does not apply.
void rot_mat(int sign, double phi, const double* kx, double ky, MatRef w_plus, MatRef w_minus,
             MatRef v_plus, MatRef v_minus, int n_orders);

// Closed-form mode blocks of a homogeneous layer (k2 = k0^2 n^2, normal components kz) in the
// fixed frame; every mode column carries the factor of its eigenvalue kx^2 - k2.
void field_mat_homog(int n_orders, cplx k2, double ky, const double* kx, const cplx* kz, MatRef w_plus,
                     MatRef w_minus, MatRef v_plus, MatRef v_minus);

// Mode blocks of an upright lamellar layer from the two eigen-solutions of its conical
// eigenproblem. eigvec1 and eigvec2 come back with each column divided by its eigenvalue
// (U1 = V1 L1^-1, U2 = V2 L2^-1); work1 comes back as Pinv U2 and work2 as Einv Kx Pinv U2
// (Pinv = recip_toeplitz_inv, Einv = eps_toeplitz_inv, Kx = diag(kx)).
void field_mat_grating(int n_orders, MatRef eigvec1, MatRef eigvec2, const cplx* eigval1,
                       const cplx* eigval2, MatRef eps_toeplitz_inv, MatRef recip_toeplitz_inv, double ky,
                       const double* kx, MatRef work1, MatRef work2, const cplx* gamma1, const cplx* gamma2,
                       MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus);

// Shared with the uncalled forms in solver/uncalled/field_matrices.hpp.

// a, b, c, d := 0 over rows and columns 0..n_fields-1.
void clear_blocks(int n_fields, MatRef a, MatRef b, MatRef c, MatRef d);

// m := [[a, 0], [0, b]] over rows and columns 0..2n-1.
void block_diagonal(int n, MatRef a, MatRef b, MatRef m);

}  // namespace vexint
