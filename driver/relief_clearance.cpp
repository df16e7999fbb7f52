#include "driver/relief_clearance.hpp"

#include <complex>
#include <limits>

#include "driver/run_stop.hpp"

namespace vexint {

namespace {

// One medium, whichever way its k2 was formed from the index (within a few roundings).
bool same_medium(cplx a, cplx b) {
    return std::abs(a - b) <= 4 * std::numeric_limits<double>::epsilon() * std::abs(a);
}

// Whether an extent reaches a clearance; a thickness written as exactly 1.5 times the depth
// does, whatever the rounding of either.
bool reaches(double extent, double need) { return extent >= need * (1 - 1e-12); }

}  // namespace

ReliefClearance::ReliefClearance(cplx k2_sub)
    : k2_below_(k2_sub), free_below_(std::numeric_limits<double>::infinity()) {}

void ReliefClearance::refuse() {
    stop_run(" Error: relief media must reach 1.5 x its depth on both sides (stack/RF)", status_relief_clearance);
}

void ReliefClearance::matter_changes(double inset) {
    if (pending_ && !reaches(pending_->reached - inset, pending_->need)) refuse();
    pending_.reset();
}

void ReliefClearance::homogeneous(cplx k2, double thickness) {
    if (!(thickness > 0.0)) return;
    if (pending_ && same_medium(k2, pending_->k2)) {
        pending_->reached += thickness;
        if (reaches(pending_->reached, pending_->need)) pending_.reset();
    } else {
        matter_changes(0.0);
    }
    if (medium_ && same_medium(k2, k2_below_)) {
        free_below_ += thickness;
    } else {
        medium_ = true;
        k2_below_ = k2;
        free_below_ = thickness;
    }
}

void ReliefClearance::grating() {
    matter_changes(0.0);
    medium_ = false;
    free_below_ = 0.0;
}

void ReliefClearance::relief(cplx k2_1, cplx k2_2, double depth, double height) {
    // The relief below ends where this one's grooves begin.
    matter_changes(depth);
    const bool filled_below =
        medium_ && same_medium(k2_1, k2_below_) && reaches(free_below_, relief_clearance_factor * depth);
    if (depth > 0.0 && !filled_below) refuse();
    medium_ = true;
    k2_below_ = k2_2;
    free_below_ = -height;
    if (height > 0.0) pending_ = Pending{k2_2, relief_clearance_factor * height, 0.0};
}

void ReliefClearance::superstrate(cplx k2_sup) {
    if (pending_ && same_medium(k2_sup, pending_->k2)) pending_.reset();
    matter_changes(0.0);
}

}  // namespace vexint
