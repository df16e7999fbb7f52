// Coupling of the diffraction orders across a periodic surface-relief interface between two
// homogeneous media, and the Bessel functions that the cosine relief needs.
//
// Medium 1 and medium 2 are the two sides of the boundary y(x); read against the stack's frame
// (medium 1 below, y up, waves varying as exp(+i kx x)) the formulas describe the profile turned
// by half a turn about the grating lines, -y(-x), which is what the recursion's interface step
// hands in. In medium 1 the TE (electric) or TM
// (magnetic) amplitude of order m is a1+(m) for the wave with normal component +kz1(m) and a1-(m)
// for -kz1(m), phases referred to y = 0; a2+ and a2- in medium 2 likewise with kz2. Magnetic
// amplitudes are scaled as omega mu H: a TE wave carries Re(kz) |a|^2 and a TM wave
// Re(kz / k2) |a|^2 of normal energy flux (common factor left out). TE and TM are taken in each
// order's own basis, turned about the normal by psi_m with cos psi_m = kx(m) / rho_m,
// sin psi_m = ky / rho_m, rho_m = |(kx(m), ky)|.
// The coupling integrals carry the lateral phase exp(i (kx(j) - kx(i)) x) from column order i to
// row order j.
#pragma once

#include <cstdint>

#include "solver/matrix.hpp"

namespace vexint {

// The interface as a transfer between the amplitudes on its two sides:
//   (a2+; a2-) = [[w_plus, w_minus], [v_plus, v_minus]] (a1+; a1-),
// each matrix 2 n_orders x 2 n_orders and interleaved by order: row 2j is TE and row 2j + 1 TM of
// order j in medium 2, column 2i TE and column 2i + 1 TM of order i in medium 1 (0-based).
// Exactly these (2 n_orders)^2 elements of each view are written; nothing for n_orders < 1.
// Between TM amplitudes the coupling carries C kz1(i) kz2(j) +- rho_i rho_j (C = cos(psi_i - psi_j)),
// which keeps the energy flux through a lossless relief equal on both sides.
//
// The boundary is the polyline through (xs(k), ys(k)), k < ns, when `polygon` is set (no closing
// segment; segments with equal x contribute nothing; ns < 2 gives zero matrices), otherwise
// y(x) = y0 cos(2 pi (x + x0) / perd). Lengths are in the unit of perd; a profile meant as one
// period should span one period. kz1, kz2 are the normal components of every order in medium 1
// and 2 (from order_kz, never zero), k2_1, k2_2 the media's k0^2 n^2.
//
// `phi` (radians, the azimuth of incidence) fixes the TE direction of an order with
// kx = ky = 0 (cos phi, sin phi), as rot_mat does, so the two bases agree for that order.
// Where kz1(i) = +-kz2(j) exactly (equal media on the diagonal, or mirror orders at normal
// incidence) the quotient (k2_1 - k2_2) I(q) / q is replaced by its limit, which is finite for
// a profile spanning whole periods: identical media give the identity transfer.
void profile_coupling(bool polygon, const cplx* kz1, const cplx* kz2, double ky, const double* kx, cplx k2_1,
                      cplx k2_2, double perd, MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus,
                      int n_orders, double x0, double y0, const double* xs, const double* ys, int ns,
                      double phi);

// J_n(z) for every integer n and complex z, to rounding against the largest |J_k(z)| over all
// orders k (about exp(|Im z|)): the power series where its terms cannot cancel (small |z|,
// nearly imaginary z, or n beyond |z|^2 / 2), Miller's backward recurrence elsewhere. Values
// beyond double range are not finite, and so is J where max(|n|, |z|) exceeds 1e6.
// `table` selects a table of stored values that is never filled: it yields 0 for every order.
cplx bessel_j(bool table, int n, cplx z);

// What decides whether the coupling of a relief keeps its digits. The relief spans the heights
// |y| <= height, and the coupling integrals take exp(i q y) with q = kz1 +- kz2 of the retained
// orders: their moduli range over exp(growth), growth = height (max|Im kz1| + max|Im kz2|), and
// their phases turn by up to turn = height (max|Re kz1| + max|Re kz2|) radians.
struct ReliefRange {
    double growth;
    double turn;
};
ReliefRange relief_range(const cplx* kz1, const cplx* kz2, int n_orders, double height);

// The energy balance of the interface alone, between half-spaces of its two media, both lossless
// (k2 real): for the TE and the TM wave of order `order` (0-based) incident from either side where
// it propagates, |1 - outgoing flux / incident flux|; returns the largest (0 when the order
// propagates on neither side, NaN when the transfer cannot be solved). The truncated coupling
// keeps the balance only where the plane-wave expansion holds on the profile, so this shows
// corners and too few orders without the rest of the stack. Orders near the ends of the
// retained range are never resolved, so only the incident order is asked. The transfer is given
// as profile_coupling's four matrices, each 2 n_orders x 2 n_orders in the block layout (rows and
// columns TE of every order, then TM); `lu` is 2 n_orders x 2 n_orders scratch and `ipiv` holds
// 2 n_orders pivots.
double interface_balance_error(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, const cplx* kz1,
                               const cplx* kz2, cplx k2_1, cplx k2_2, int n_orders, int order, MatRef lu,
                               int* ipiv);

// Shared with the uncalled forms in solver/uncalled/relief.hpp.

// The imaginary unit.
inline constexpr cplx kI(0.0, 1.0);

// Whether both parts of z are zero.
bool is_zero(cplx z);

// 1/m! by successive division; 1 for m <= 0, 0 once it underflows.
double inverse_factorial(std::int64_t m);

// The cosine relief's integral (1/perd) int exp(i (kx(j) - kx(i)) x + i q y(x)) dx in closed form,
// from J_n(y0 q), n = j - i, and dk = kx(i) - kx(j).
cplx cosine_relief_integral(int n, cplx bessel, double x0, double dk);

// Integral of exp(i (d x + q y(x))) along one straight segment of length len (along x), from the
// phases p1, p2 at its ends and u = d len + q (y2 - y1), the phase gained along it. The quotient
// (p2 - p1) / (i u / len) is the closed form; for small |u| the difference would cancel, and the
// mean phase is summed instead. A segment with len = 0 has no extent in x.
cplx segment_integral(cplx p1, cplx p2, double len, cplx u);

}  // namespace vexint
