// The stacks that the benchmarks run: each can be solved in memory through the stack driver or
// written out as the control, input, stack and output-control files of a run of the program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "solver/matrix.hpp"

namespace vexint::bench {

// One layer entry: one refractive index is a homogeneous layer, several are the segments of a
// lamellar layer with their right boundaries as fractions of the period.
struct BenchLayer {
    std::vector<cplx> n;
    std::vector<double> xs;
    double thickness = 0.0;
    double slant_deg = 0.0;
};

struct BenchStack {
    std::string name;
    double lambda, perd, theta_deg, phi_deg;
    cplx n_sup, n_sub;
    double d_sup, d_sub;
    std::vector<BenchLayer> layers;  // from the substrate upwards
};

// The named stacks ("lamellar", "film5", ...); an unknown name gives nullptr.
const BenchStack* find_stack(std::string_view name);
std::vector<std::string> stack_names();

// The whole in-memory solve of one stack at n_orders = 2 M + 1 orders (-M..M), from the order
// wave vectors to the superstrate, run-array allocation included. Returns the zeroth order's
// TE reflectance, a check value that shows a solve gone wrong (NaN).
double solve_in_memory(const BenchStack& s, int n_orders);

// Bytes of a run of a stack at n_orders orders: `arrays` are held for the whole run (the
// recursion state, the grating layers' Toeplitz pair), `eigen` at most for one grating layer's
// eigen-problem beyond those arrays (its matrices, eigenvectors and the inverse Toeplitz
// matrices where they are not kept in the recursion's work storage, LAPACK's workspace). Zero
// `eigen` for a stack without grating layers.
struct Footprint {
    std::size_t arrays = 0;
    std::size_t eigen = 0;
};
Footprint footprint(const BenchStack& s, int n_orders);

// Writes vexint.ctr and the three files it names into `dir` (which must exist), for a run whose
// results go to a summary file "results.txt" there, or with `to_console` to the console.
// Returns false when a file cannot be written.
bool write_run_files(const BenchStack& s, int n_orders, const std::string& dir, bool to_console);

// The command line of such a run: the stack's wavelength as the parameter that replaces the
// wavelength (selector 0), run index 0, as a sweep over wavelengths would give it.
std::string run_arguments(const BenchStack& s);

}  // namespace vexint::bench
