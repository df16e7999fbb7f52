// The stack recursion driven layer by layer from values held in memory: the set-up at the
// substrate, homogeneous and upright lamellar layers, surface-relief interfaces, and the
// superstrate. Each function applies the recursion steps of its kind of entry in their fixed
// order to the run's StackState; the stack reader calls the same functions with what it has read.
#pragma once

#include <functional>
#include <string_view>

#include "solver/matrix.hpp"
#include "solver/recursion.hpp"

namespace vexint {

// Where the steps pass their trace points; the solver itself writes nothing. `label` receives
// the trace labels ("rt_link : rot", "rti_link: g1 ", ...), which the caller shows only on
// request and without a line end; `line` receives the console lines that are written in every
// run ("passed 120", and " error during eigenroutine" for a failed eigen-solution). Empty
// functions drop the points.
struct StackTrace {
    std::function<void(std::string_view)> label;
    std::function<void(std::string_view)> line;
};

// Order wave vectors of the run and the normal components and propagating orders of the
// superstrate (k2_sup = k0^2 n_sup^2). Keeps k0 = 2 pi / lambda for the tolerances of every later
// step.
void stack_orders(StackState& st, int iomin, double k_grating, double kx0, double ky, cplx k2_sup,
                  double k0);

// Start of the recursion at the substrate: its boundary matrix in the TE/TM basis, its phase
// over the thickness d_sub as the first transmission factor, then the rotation into the fixed
// frame of the stack (azimuth phi_i in radians).
void stack_substrate(StackState& st, cplx k2_sub, double d_sub, double phi_i, const StackTrace& trace);

// One homogeneous layer (k2_layer = k0^2 n^2): bottom link, propagation, top link.
void homogeneous_layer_step(StackState& st, cplx k2_layer, double thickness, const StackTrace& trace);

// One upright lamellar layer given by its two Toeplitz matrices (of k2 and of 1/k2), both
// N x N; they are overwritten by their LU factors.
void upright_grating_step(StackState& st, MatRef eps_toeplitz, MatRef recip_toeplitz, double thickness,
                          const StackTrace& trace);

// One slanted lamellar layer: its lamellae lean by slant_angle_degrees from the layer normal,
// towards +x going up (away from the substrate), so that the profile at height z above the
// layer's bottom is the given one shifted by +z tan(slant); +x is the direction in which the
// orders' kx grow, the side of the positive orders. Angles 180 degrees apart are the same. The Toeplitz matrices describe the
// profile at the bottom. Everything above the layer is seen shifted by thickness tan(slant)
// along +x: a layer above keeps its place relative to the lamellae's top ends.
// gamma1 and gamma2 grow to n_fields elements and keep that size; recip_toeplitz is overwritten
// by its LU factors, eps_toeplitz is left as it was.
void slanted_grating_step(StackState& st, MatRef eps_toeplitz, MatRef recip_toeplitz, double thickness,
                          double slant_angle_degrees, const StackTrace& trace);

// One lamellar grating layer by its Toeplitz matrices: a slant of exactly 0 takes the upright
// path, any other value (NaN included) the slanted one.
void grating_layer_solve(StackState& st, MatRef eps_toeplitz, MatRef recip_toeplitz, double thickness,
                         double slant_angle_degrees, const StackTrace& trace);

// One lamellar layer of `ieps` segments (k2 of each, right boundaries xs_lamellar within the
// period perd), upright or slanted as grating_layer_solve decides. k2_samples is overwritten (by
// the reciprocals).
void lamellar_layer_step(StackState& st, int ieps, cplx* k2_samples, const double* xs_lamellar, double perd,
                         double thickness, double slant_angle_degrees, const StackTrace& trace);

// A surface-relief interface between medium 1 (k2_1 = k0^2 n1^2, the layer below) and medium 2
// (k2_2, the layer above), with the boundary at height y(x) above the interface plane: medium 1
// lies below it. The boundary is the polyline through (xs(k), ys(k)), k < ns, when `polygon` is
// set, otherwise y0 cos(2 pi (x + x0) / perd) (profile_coupling gives the details). The
// interface has no thickness: the neighbouring layers take up the relief's heights. phi_i is
// the azimuth of incidence (radians), which fixes the TE/TM basis of an order at normal
// incidence. Leaves medium 1's normal components in kz_layer.
void relief_interface_step(StackState& st, bool polygon, cplx k2_1, cplx k2_2, double perd, double x0, double y0,
                           const double* xs, const double* ys, int ns, double phi_i, const StackTrace& trace);

// The energy balance of the relief of relief_interface_step alone, between half-spaces of its two
// media, both lossless: interface_balance_error for the waves of order 0 from either side (NaN
// when the transfer cannot be solved). Uses the state's order data and work storage and leaves
// medium 1's normal components in kz_layer; the recursion matrices are not touched.
double relief_interface_balance(StackState& st, bool polygon, cplx k2_1, cplx k2_2, double perd, double x0,
                                double y0, const double* xs, const double* ys, int ns, double phi_i);

// Rotation back into the TE/TM basis and the superstrate's link and propagation steps. After
// it bnd_matrix is the stack's reflection matrix and trans_matrix its transmission matrix:
// row i / N + i is the TE / TM part of order iomin + i, column i0 / N + i0 the TE / TM
// incidence (i0 the index of order 0).
void superstrate_step(StackState& st, double phi_i, cplx k2_sup, double d_sup, const StackTrace& trace);

}  // namespace vexint
