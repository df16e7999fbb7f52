// One lamellar grating layer through the stack recursion: its Toeplitz matrices, the upright
// or the slanted eigen-solution, and the bottom link, propagation and top link steps.
#pragma once

#include "solver/matrix.hpp"
#include "solver/recursion.hpp"
#include "solver/stack.hpp"

namespace vexint {

// The Toeplitz matrices of the grating layers, sized at the first layer and kept for the rest
// of the run: every grating layer of a run has the same order count.
struct GratingWork {
    CMatrix eps_toeplitz;
    CMatrix recip_toeplitz;
};

// The largest slant in magnitude that a lamellar layer may have: nearer to +-90 degrees the
// lamellae lie nearly flat and a lossless layer stops conserving energy.
inline constexpr double max_slant_angle = 89.9;

// Layer of `kind` 4 (ieps segments, right boundaries xs_lamellar within the period perd) or
// 5 (ieps equidistant samples of one period, ieps a power of two; xs_lamellar unused).
// k2_samples holds k0^2 n^2 of each segment or sample and is overwritten. slant_angle is in
// degrees; exactly 0 takes the upright path, anything else (NaN too) the slanted one, except an
// angle beyond +-max_slant_angle (after reduction by 180), which ends the run
// (status_flat_lamellae).
// Writes "passed 120" or "passed 125" through trace.line and the two link labels through
// trace.label.
void grating_layer_step(int kind, int ieps, cplx* k2_samples, const double* xs_lamellar, double thickness,
                        double slant_angle, double perd, StackState& st, GratingWork& gw,
                        const StackTrace& trace);

}  // namespace vexint
