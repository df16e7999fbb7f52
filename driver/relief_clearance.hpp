// Whether the matter around each surface relief is what its coupling assumes. The coupling
// expands the field on each side of the relief in the plane waves of that side's medium and
// evaluates them on the profile, down to its deepest point and up to its highest. That holds
// only where the medium really fills that range: a grating layer or another relief's
// corrugation within reach puts the sources of strongly evanescent orders inside it, and a
// different medium at the plane reflects them back from there. Either way the expansion
// diverges as orders are added; results then lose their leading digits while looking
// plausible, and in an absorbing stack no energy balance shows it.
//
// Measured (lossless cosines over a lamellar grating, 41 to 161 orders): with the relief's own
// medium reaching 1.5 times the relief's depth before the grating the energy error stays
// within 4e-10 at 41 orders and 1e-11 from 81 on; at 1.0 times it is 1e-8 to 1e-11, at 0.5
// times 1e-9 to 1e-3 and at 0 up to 1e-2. A different medium right at the plane: 3e-4 at 121 orders.
#pragma once

#include <optional>

#include "solver/matrix.hpp"

namespace vexint {

inline constexpr int status_relief_clearance = 213;

// How far, as a multiple of a relief's depth (or height), its own medium must reach below (or
// above) its plane before anything else.
inline constexpr double relief_clearance_factor = 1.5;

// Walks the stack from the substrate up, entry by entry, and ends the run (status 213) as soon
// as a relief is found without its clearance. Media are compared by k2 = k0^2 n^2, to rounding.
class ReliefClearance {
public:
    // The substrate, a half-space of k2_sub.
    explicit ReliefClearance(cplx k2_sub);
    // A homogeneous layer; a zero thickness is no matter.
    void homogeneous(cplx k2, double thickness);
    // A grating layer, structured over its whole thickness.
    void grating();
    // A relief between k2_1 below and k2_2 above, its profile reaching `depth` below its plane
    // and `height` above it (both >= 0).
    void relief(cplx k2_1, cplx k2_2, double depth, double height);
    // The superstrate, a half-space of k2_sup: the end of the walk.
    void superstrate(cplx k2_sup);

private:
    // A relief below whose medium above has not yet reached its clearance.
    struct Pending {
        cplx k2;          // its medium above
        double need;      // the clearance, from its plane
        double reached;   // its medium's extent so far, from its plane
    };
    // Something other than the pending relief's medium begins `inset` below the current plane.
    void matter_changes(double inset);
    [[noreturn]] static void refuse();

    std::optional<Pending> pending_;
    // The matter just below the current plane: whether it is a medium, which, and how far it
    // reaches down free of other matter and corrugations (negative inside a relief's crests).
    bool medium_ = true;
    cplx k2_below_;
    double free_below_;
};

}  // namespace vexint
