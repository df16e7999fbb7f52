// Time spent in the dense linear algebra that the solver calls, measured inside a real solve.
//
// The benchmark program is linked with --wrap for the Fortran entry points ZGEEVX, ZGESV and
// ZGEMM and for the plain-loop product cmat_mul, so every call the solver makes passes through
// a timer here on its own operands: no replay, no copies, the same process and cache state.
#pragma once

#include <map>
#include <string>

namespace vexint::bench {

// What the wrappers do besides calling the real routine.
enum class LaMode {
    timers,  // time each call; the overhead is two clock reads per call
    floor,   // also classify ZGEMM operands and time a ZGEMM on each plain-loop product's operands
};

struct LaTally {
    double eigen = 0.0;    // seconds inside ZGEEVX
    double solve = 0.0;    // inside ZGESV (every inverse of the method is one)
    double product = 0.0;  // inside ZGEMM
    // The part of `product` whose left or right factor holds nothing but one 2 x 2 block per
    // order (diagonal matrices included): such a product needs O(n^2) work, not O(n^3).
    // Counted in LaMode::floor only.
    double product_per_order = 0.0;
    double loop_product = 0.0;       // inside cmat_mul, the plain triple loop, as the solver runs it
    double loop_product_blas = 0.0;  // the same products through ZGEMM (LaMode::floor only)
    // Calls by routine and order of the matrices, e.g. "ZGEMM 642" (LaMode::floor only).
    std::map<std::string, int> census;

    // The floor: every eigen-solution, solve and product of the method at BLAS speed.
    double floor() const { return eigen + solve + product + loop_product_blas; }
    double lapack() const { return eigen + solve + product; }
};

// Clears the tally and sets what the wrappers record from now on.
void la_reset(LaMode mode);
const LaTally& la_tally();

}  // namespace vexint::bench
