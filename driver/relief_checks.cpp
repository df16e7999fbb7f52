#include "driver/relief_checks.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "driver/run_stop.hpp"
#include "solver/constants.hpp"
#include "solver/kinematics.hpp"
#include "solver/relief.hpp"
#include "solver/stack.hpp"

namespace vexint {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// One medium, whichever way its k2 was formed from the index (within a few roundings).
bool same_medium(cplx a, cplx b) { return std::abs(a - b) <= 4 * std::numeric_limits<double>::epsilon() * std::abs(a); }

// Whether an extent reaches a clearance; a thickness written as exactly the clearance does,
// whatever the rounding of either.
bool reaches(double extent, double need) { return extent >= need * (1 - 1e-12); }

bool fits(const ReliefRange& r) { return r.growth + r.turn <= relief_range_limit && r.turn <= relief_turn_limit; }

// The range of the relief between k2_1 and k2_2 over the orders of kt2.
ReliefRange range_over(int count, const int* order_index, const double* kt2, double k0, cplx k2_1, cplx k2_2,
                       double height) {
    std::vector<cplx> kz1(static_cast<std::size_t>(count)), kz2(kz1.size());
    order_kz(count, true, k2_1, order_index, kt2, kz1.data(), k0);
    order_kz(count, true, k2_2, order_index, kt2, kz2.data(), k0);
    return relief_range(kz1.data(), kz2.data(), count, height);
}

// The range of the relief between k2_1 and k2_2 over the orders -p .. p.
ReliefRange symmetric_range(const RunParams& run, cplx k2_1, cplx k2_2, double height, int p) {
    const int count = 2 * p + 1;
    std::vector<int> index(static_cast<std::size_t>(count));
    std::vector<double> kx(index.size()), kt2(index.size());
    order_wavevectors(-p, count, run.k_grating, run.kx0, run.ky, kx.data(), index.data(), kt2.data());
    return range_over(count, index.data(), kt2.data(), run.k0, k2_1, k2_2, height);
}

// The 210 message: the count 2p + 1 of the largest order range -p .. p within the limits.
// Growth and turn grow with the range, so the search halves an interval that the run's range
// bounds.
std::string range_message(const RunParams& run, cplx k2_1, cplx k2_2, double height) {
    if (!fits(symmetric_range(run, k2_1, k2_2, height, 0)))
        return " Error: relief too deep for this wavelength at any order count (stack/RF)";
    int within = 0, beyond = std::max(-run.iomin, run.iomax);  // -beyond .. beyond holds the run's orders
    while (beyond - within > 1) {
        const int mid = within + (beyond - within) / 2;
        if (fits(symmetric_range(run, k2_1, k2_2, height, mid)))
            within = mid;
        else
            beyond = mid;
    }
    return " Error: relief supports at most " + std::to_string(2 * within + 1) +
           " orders at this wavelength (stack/RF)";
}

[[noreturn]] void refuse_clearance() {
    stop_run(" Error: relief corrugation too close to other matter (stack/RF)", status_relief_clearance);
}

// The largest energy error of TE and TM incidence; NaN stays.
double balance_error(double sum_te, double sum_tm) {
    const double te = std::fabs(1 - sum_te), tm = std::fabs(1 - sum_tm);
    return std::isnan(te) || tm < te ? te : tm;
}

}  // namespace

void check_relief_balance(const ReliefBalance& rule, double sum_te, double sum_tm, cplx k2_sup) {
    if (!rule.relief) return;
    const double error = balance_error(sum_te, sum_tm);
    if (!rule.wide_range.empty() && !(error <= relief_wide_range_tolerance))
        stop_run(rule.wide_range, status_relief_range);
    if (!std::isfinite(sum_te) || !std::isfinite(sum_tm)) return;
    bool holds = true;
    if (rule.lossless)
        holds = error <= relief_balance_tolerance;
    else if (k2_sup.imag() == 0.0)
        // Under an absorbing superstrate incident and reflected waves exchange energy, so that the
        // efficiencies (fluxes referred to Re kz there) bound nothing: a plain film gives sums up to 1.9.
        holds = sum_te <= 1 + relief_balance_tolerance && sum_tm <= 1 + relief_balance_tolerance;
    if (!holds) stop_run(" Error: relief results fail the energy balance (stack/RF)", status_relief_balance);
}

ReliefChecks::ReliefChecks(const RunParams& run, cplx k2_sub)
    : run_(run), below_(k2_sub), below_from_(-inf), structure_top_(-inf) {
    uses(run.k2_sup);
    uses(k2_sub);
}

void ReliefChecks::matter_at(double z, bool structure) {
    if (!pending_) return;
    const double factor = structure ? relief_clearance_structure : relief_clearance_medium;
    if (!reaches(z - pending_->middle, factor * pending_->half)) refuse_clearance();
    if (structure) pending_.reset();
}

void ReliefChecks::homogeneous(cplx k2, double thickness) {
    if (!(thickness > 0.0)) return;
    if (pending_ && !same_medium(k2, pending_->k2)) matter_at(z_, false);
    if (!below_ || !same_medium(k2, *below_)) {
        below_ = k2;
        below_from_ = z_;
    }
    // The pending clearance stays open: the grooves of a relief above may reach back down
    // below the top of this layer.
    z_ += thickness;
}

void ReliefChecks::grating(double thickness) {
    if (!(thickness > 0.0)) return;
    matter_at(z_, true);
    z_ += thickness;
    below_.reset();
    structure_top_ = z_;
}

void ReliefChecks::check_range(const StackState& st, cplx k2_1, cplx k2_2, double height) {
    const ReliefRange range =
        range_over(st.n_orders, st.order_index.data(), st.kt2.data(), st.k0, k2_1, k2_2, height);
    if (fits(range)) return;
    // A lossless stack shows by its balance whether the coupling kept its digits; a turn beyond
    // the limit, an absorbing medium or a non-number leaves nothing that could.
    std::string message = range_message(run_, k2_1, k2_2, height);
    if (!(range.turn <= relief_turn_limit) || !lossless_ || !std::isfinite(range.growth))
        stop_run(message, status_relief_range);
    if (wide_range_.empty()) wide_range_ = std::move(message);
}

void ReliefChecks::relief(const StackState& st, bool polygon, cplx k2_1, cplx k2_2, double x0, double y0,
                          const std::vector<double>& xs, const std::vector<double>& ys) {
    // The span of this entry's own profile about its plane: x0 and y0 kept from an earlier
    // cosine entry do not describe a point list.
    double low = -std::fabs(y0), high = std::fabs(y0);
    if (polygon) {
        const auto [lo, hi] = std::minmax_element(ys.begin(), ys.end());
        low = *lo;
        high = *hi;
    }
    check_range(st, k2_1, k2_2, std::max(-low, high));
    // Clearances count from the middle of the corrugation in half its peak-to-valley, wherever
    // the plane lies: the same profile written about another plane asks the same.
    const double middle = z_ + 0.5 * (low + high), half = 0.5 * (high - low);
    // The corrugation below ends where this one's grooves begin; another medium below this
    // relief's begins at the plane at the latest.
    if (pending_ && !same_medium(k2_1, pending_->k2)) matter_at(z_, false);
    matter_at(z_ + low, true);
    const double other_medium = below_ && same_medium(k2_1, *below_) ? below_from_ : z_;
    if (!reaches(middle - other_medium, relief_clearance_medium * half) ||
        !reaches(middle - structure_top_, relief_clearance_structure * half))
        refuse_clearance();
    // Above the crests medium 2 begins, over this relief's corrugation.
    below_ = k2_2;
    below_from_ = z_ + high;
    structure_top_ = z_ + high;
    pending_ = Pending{k2_2, middle, half};
    reliefs_.push_back({polygon, k2_1, k2_2, x0, y0, polygon ? xs : std::vector<double>{},
                        polygon ? ys : std::vector<double>{}});
}

void ReliefChecks::superstrate(StackState& st) {
    const cplx k2_sup = run_.k2_sup;
    if (pending_ && !same_medium(k2_sup, pending_->k2)) matter_at(z_, false);
    pending_.reset();
    if (lossless_) return;
    if (!wide_range_.empty()) stop_run(wide_range_, status_relief_range);
    // The sums of an absorbing stack bound too little: each relief alone must keep the balance,
    // its lossless twin where a medium of its own absorbs.
    for (const Relief& r : reliefs_) {
        const bool absorbing = r.k2_1.imag() != 0.0 || r.k2_2.imag() != 0.0;
        const cplx k2_1 = r.k2_1.real(), k2_2 = r.k2_2.real();
        if (absorbing && !r.polygon && (pi + pi) / run_.perd * std::fabs(r.y0) > relief_cosine_limit)
            stop_run(" Error: absorbing cosine relief deeper than 0.5 / K (stack/RF)", status_relief_balance);
        const double error = relief_interface_balance(st, r.polygon, k2_1, k2_2, run_.perd, r.x0, r.y0, r.xs.data(),
                                                      r.ys.data(), static_cast<int>(r.xs.size()), run_.phi_i);
        if (!(error <= (absorbing ? relief_twin_tolerance : relief_balance_tolerance)))
            stop_run(absorbing ? " Error: lossless twin of absorbing relief fails energy balance (stack/RF)"
                               : " Error: relief interface fails the energy balance (stack/RF)",
                     status_relief_balance);
    }
}

}  // namespace vexint
