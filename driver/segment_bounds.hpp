// The right boundaries of a lamellar layer's segments, checked against the one period that the
// Fourier coefficients integrate over.
#pragma once

#include <string_view>

namespace vexint {

// Segments tile one period when their boundaries do not decrease and the first segment, which
// runs from xs(ns) - perd up to xs(1), has a width; a shifted period (-0.2 .. 0.8) is as good as
// 0 .. perd. Ends the run (status_bad_boundaries) with a message naming `layer` ("entry 3 of
// stack.txt") when they do not, or when a boundary lies so far from the period that its phases
// and the mean lose digits: beyond max_boundary_periods periods from 0.
inline constexpr double max_boundary_periods = 1e6;
void check_segment_bounds(int ns, const double* xs, double perd, std::string_view layer);

}  // namespace vexint
