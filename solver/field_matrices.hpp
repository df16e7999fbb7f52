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

// Mode blocks of a half-space in its own TE/TM basis: w = I, v_plus = diag(kz, -kz/k2),
// v_minus = -v_plus.
void field_mat_halfspace(const cplx* kz, cplx k2, MatRef w_plus, MatRef w_minus, MatRef v_plus,
                         MatRef v_minus, int n_orders);

// Half-space blocks with the factor one half: m1 = diag(kz, -kz/k2) / 2, m2 = m4 = I / 2,
// m3 = -m1.
void half_mat_old(const cplx* kz, cplx k2, MatRef m1, MatRef m2, MatRef m3, MatRef m4, int n_orders);

// Grating-layer blocks from other factors: s1 = c d, s2 = -d b diag(a_diag), m1 = m2 =
// [[a, 0], [0, b]], m3 = [[a diag(q_diag), (ky/h) Kx b diag(p_diag)^-1],
// [(ky/h) Kx a diag(s_diag)^-1, c d b diag(a_diag)]], m4 = m3 with its diagonal blocks negated.
void field_mat_old(int n_orders, double h, MatRef a, MatRef b, const cplx* s_diag, const cplx* p_diag,
                   MatRef c, MatRef d, double ky, const double* kx, MatRef s1, MatRef s2, const cplx* q_diag,
                   const cplx* a_diag, MatRef m1, MatRef m2, MatRef m3, MatRef m4);

}  // namespace vexint
