// Whole stacks in another length unit, through the in-memory recursion: scaling every length by
// a power of 2 scales every input exactly, so whatever the efficiencies lose on the way is the
// solver's own dependence on the unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/stack_harness.hpp"

namespace vexint {
namespace {

using namespace harness;

Stack scaled(Stack s, double f) {
    s.lambda *= f;
    s.perd *= f;
    s.d_sup *= f;
    s.d_sub *= f;
    for (Layer& l : s.layers) l.d *= f;
    return s;
}

double largest_gap(const StackRun& a, const StackRun& b) {
    double gap = 0.0;
    for (int i = 0; i < a.st.n_orders; ++i) {
        const Efficiencies x = efficiencies(a, i), y = efficiencies(b, i);
        const double pairs[][2] = {{x.ree, y.ree}, {x.rem, y.rem}, {x.rme, y.rme}, {x.rmm, y.rmm},
                                   {x.tee, y.tee}, {x.tem, y.tem}, {x.tme, y.tme}, {x.tmm, y.tmm}};
        for (const auto& p : pairs) gap = std::max(gap, std::isnan(p[0] - p[1]) ? 1.0 : std::abs(p[0] - p[1]));
    }
    return gap;
}

// Lengths times 2^-28 .. 2^28 cover wavelengths from about 2e-9 to 2e8, within the accepted
// range; the efficiencies agree to a tenth of the last digit the result files write.
TEST(LengthUnit, PowerOfTwoScalingKeepsTheEfficiencies) {
    const cplx air{1.0, 0.0}, glass{1.5, 0.0}, high{2.0, 0.0};
    const Stack stacks[] = {
        {"binary grating, conical", 0.6328, 1.0, 30.0, 20.0, -15, 15, air, glass, 0.0, 0.0,
         {{{air, glass}, {0.5, 1.0}, 0.3}}},
        // Order -1 about 1.6 degrees from grazing, TE and TM coupled by the azimuth.
        {"near-grazing order, conical", 0.6, 0.61, 1e-3, 30.0, -20, 20, air, glass, 0.0, 0.0,
         {{{high, air}, {0.4, 1.0}, 0.3}}},
        // perd = 2 lambda: orders +-2 graze in the superstrate.
        {"grazing orders, azimuth 30", 0.5, 1.0, 0.0, 30.0, -8, 8, air, glass, 0.0, 0.0,
         {{{high, air}, {0.4, 1.0}, 0.3}}},
        {"steep slant", 0.6, 0.7, 20.0, 0.0, -12, 12, air, glass, 0.0, 0.0,
         {{{glass, air}, {0.4, 1.0}, 0.5, 70.0}}},
        {"slanted lossy lamellae, conical", 0.6, 0.7, 25.0, 40.0, -10, 10, air, glass, 0.0, 0.0,
         {{{{2.2, 0.3}, air}, {0.4, 1.0}, 0.5, -40.0}}},
    };
    // Both ways of forming R and T: the whole matrices, and the incident columns with the layers'
    // transmission factors held back to the end.
    for (const bool full : {true, false})
        for (const Stack& s : stacks) {
            const StackRun ref = run_stack(s, full);
            for (const int e : {-28, -16, 16, 28}) {
                SCOPED_TRACE(s.what + ", lengths times 2^" + std::to_string(e) +
                             (full ? ", whole matrices" : ", incident columns"));
                EXPECT_LT(largest_gap(run_stack(scaled(s, std::ldexp(1.0, e)), full), ref), 1e-10);
            }
        }
}

}  // namespace
}  // namespace vexint
