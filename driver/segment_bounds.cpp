#include "driver/segment_bounds.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "driver/run_stop.hpp"
#include "driver/stack_reader.hpp"

namespace vexint {

void check_segment_bounds(int ns, const double* xs, double perd, std::string_view layer) {
    const auto refuse = [&](std::string_view what) {
        stop_run(" Error: xs " + std::string(what) + " (" + std::string(layer) + ") (stack/RCWA)", status_bad_boundaries);
    };
    // The mean subtracts terms of the size of the boundaries: each factor of 10 between them and
    // the period costs a digit (also the test against infinity, from scaling in a sequence).
    double scale = perd;
    for (int l = 0; l < ns; ++l) {
        if (!(std::fabs(xs[l]) <= max_boundary_periods * perd)) refuse("lie beyond 1e6 periods");
        scale = std::max(scale, std::fabs(xs[l]));
    }
    // Widths within rounding of zero count as zero: boundaries meant to be equal, one computed
    // by a script and one written, or fractions of the period times perd, may differ in the
    // last digits either way.
    const double rounding = 8.0 * DBL_EPSILON * scale;
    for (int l = 1; l < ns; ++l)
        if (xs[l] < xs[l - 1] - rounding) refuse("must increase");
    if (ns > 0 && !(xs[0] - (xs[ns - 1] - perd) > rounding)) refuse("span one period or more");
}

}  // namespace vexint
