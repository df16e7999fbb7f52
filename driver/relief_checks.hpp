// When a run with a surface relief may complete. The coupling of a relief expands the field on
// each side in that side's plane waves and evaluates them on the profile; it is right only where
// that expansion holds, which nothing inside the solver can see. Three refusals keep the
// completed runs right, each with the quantities that decide it (docs/relief.md gives the
// measurements behind every number):
//   210, the range: the coupling spans more than double precision carries;
//   212, the balance: results, or the relief alone, miss the energy balance;
//   213, the clearance: the corrugation comes too close to other matter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/run_start.hpp"
#include "solver/matrix.hpp"
#include "solver/recursion.hpp"

namespace vexint {

inline constexpr int status_relief_range = 210;
inline constexpr int status_relief_balance = 212;
inline constexpr int status_relief_clearance = 213;

// 210. With growth = h (max|Im kz1| + max|Im kz2|) and turn = h (max|Re kz1| + max|Re kz2|) over
// the retained orders (h the profile's largest height): a turn beyond relief_turn_limit is
// refused, and so is growth + turn beyond relief_range_limit in a stack with an absorbing medium.
// A lossless stack beyond relief_range_limit completes only when its balance holds to
// relief_wide_range_tolerance, since there the balance can understate the error (by up to 86
// times as measured); 1e-7 lies above the rounding noise such balances show with either BLAS
// kernel set.
inline constexpr double relief_range_limit = 40.0;
inline constexpr double relief_turn_limit = 22.0;
inline constexpr double relief_wide_range_tolerance = 1e-7;

// 212. A lossless stack: |1 - sum| of TE and TM incidence within relief_balance_tolerance. A
// stack with an absorbing medium: sums at most 1 + relief_balance_tolerance (unless the
// superstrate absorbs), and each relief alone between half-spaces of its media: within
// relief_balance_tolerance where both media are lossless; where one absorbs, its lossless twin
// (each medium's k2 replaced by its real part) within relief_twin_tolerance, and a cosine no
// deeper than relief_cosine_limit / K (K = 2 pi / perd): the expansion on a cosine stops
// converging beyond about 0.45 / K, and where a single order propagates no balance shows it.
// Measured at the order counts the range allows, results stayed right up to 0.5 / K.
inline constexpr double relief_balance_tolerance = 1e-4;
inline constexpr double relief_twin_tolerance = 1e-5;
inline constexpr double relief_cosine_limit = 0.5;

// 213. The corrugation must not come close to other matter. With its middle height between
// trough and crest and a = half its peak-to-valley, the relief's own medium must reach
// relief_clearance_medium x a from the middle on each side before another medium (the
// corrugation itself must not reach one), and relief_clearance_structure x a before a grating
// layer or another relief's corrugation. For a cosine the middle is its plane and a is y0.
inline constexpr double relief_clearance_medium = 1.0;
inline constexpr double relief_clearance_structure = 2.0;

// What the result phase needs to hold a run's results to the balance.
struct ReliefBalance {
    bool relief = false;      // the stack holds a surface relief
    bool lossless = true;     // no medium absorbs, superstrate and substrate included
    std::string wide_range;   // the 210 message of a relief beyond relief_range_limit, if any
};

// Ends the run when its energy sums fail the rules above: 210 for a relief beyond the range
// limit whose lossless stack misses relief_wide_range_tolerance (or whose sums are not finite),
// else 212. Non-finite sums otherwise pass to the caller, which refuses them on its own.
void check_relief_balance(const ReliefBalance& rule, double sum_te, double sum_tm, cplx k2_sup);

// The reliefs of a stack, met entry by entry from the substrate up while it is solved.
class ReliefChecks {
public:
    ReliefChecks(const RunParams& run, cplx k2_sub);

    // A medium of the stack (k2 = k0^2 n^2): whether any absorbs decides the rules.
    void uses(cplx k2) {
        if (k2.imag() != 0.0) lossless_ = false;
    }

    // A homogeneous layer; a zero thickness is no matter.
    void homogeneous(cplx k2, double thickness);
    // A grating layer, structured over its whole thickness.
    void grating(double thickness);
    // A relief between k2_1 below and k2_2 above: the point list (xs, ys) when `polygon` is set,
    // else the cosine x0, y0. Ends the run on 210 and 213; `st` holds the run's order data.
    void relief(const StackState& st, bool polygon, cplx k2_1, cplx k2_2, double x0, double y0,
                const std::vector<double>& xs, const std::vector<double>& ys);
    // The superstrate, the end of the walk. In a stack with an absorbing medium each relief is
    // then held to the balance of its interface alone (212); `st`'s work storage serves.
    void superstrate(StackState& st);

    ReliefBalance balance() const { return {!reliefs_.empty(), lossless_, wide_range_}; }

private:
    struct Relief {
        bool polygon;
        cplx k2_1, k2_2;
        double x0, y0;
        std::vector<double> xs, ys;
    };
    // A relief whose clearance above is still open.
    struct Pending {
        cplx k2;        // its medium above
        double middle;  // height of the middle of its corrugation
        double half;    // half its peak-to-valley
    };
    void check_range(const StackState& st, cplx k2_1, cplx k2_2, double height);
    // Another medium (structure false) or a grating or corrugation (true) begins at height z.
    void matter_at(double z, bool structure);

    const RunParams& run_;
    std::vector<Relief> reliefs_;
    bool lossless_ = true;
    std::string wide_range_;
    // The walk: the height of the current plane, the medium just below it and where that medium
    // begins, and the top of the nearest grating or corrugation below (-inf: none).
    double z_ = 0.0;
    std::optional<cplx> below_;
    double below_from_;
    double structure_top_;
    std::optional<Pending> pending_;
};

}  // namespace vexint
