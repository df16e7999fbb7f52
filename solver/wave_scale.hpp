// The solver's tolerances on wave numbers are written for a wavelength of one length unit, where
// the vacuum wave number k0 is 2 pi. A run applies them as fractions of its own k0 (tolerances on
// squared wave numbers as fractions of k0^2), so that a stack whose lengths are all scaled by s,
// wavelength included, meets every decision at the same place and gives the same efficiencies.
#pragma once

#include "solver/constants.hpp"

namespace vexint {

// k0 at a wavelength of one length unit, where every tolerance has its written value.
inline constexpr double unit_k0 = 2.0 * pi;

// A tolerance t on wave numbers (radians per length unit), written for k0 = 2 pi, in the units of
// a run with vacuum wave number k0. Exactly t at k0 = 2 pi.
inline double wave_tolerance(double t, double k0) { return t * (k0 / unit_k0); }

// The same for a tolerance on squared wave numbers (k0^2 n^2 - kx^2 and the like).
inline double squared_wave_tolerance(double t, double k0) {
    const double r = k0 / unit_k0;
    return t * r * r;
}

}  // namespace vexint
