// Benchmark driver: in-memory solves of the benchmark stacks, the linear-algebra floor of the
// same solves, the call census, and the control files for timing the program as a process.
//
//   vexint_bench write  STACK N DIR [console]  files of one run of the program into DIR, results to
//                                          files (or the console); prints the run's arguments
//   vexint_bench time   STACK N [SECONDS]  one tab-separated line of timings and the zeroth
//                                          order's TE reflectance (header: --header)
//   vexint_bench census STACK N            LAPACK/BLAS calls of one solve, by routine and order
//   vexint_bench loop   STACK N REPS       REPS solves and nothing else (for a profiler)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <malloc.h>

#include "bench/bench_stacks.hpp"
#include "bench/la_floor.hpp"
#include "driver/fp_mode.hpp"

namespace {

using namespace vexint::bench;
using Clock = std::chrono::steady_clock;

constexpr const char* header =
    "stack\tN\treps\tfirst_solve\tsolve_min\tsolve_median\tfloor_min\teigen\tsolve_lu\tproduct\tproduct_per_order\t"
    "loop_product\tloop_product_blas\tree0";

int usage() {
    std::fputs("usage: vexint_bench write STACK N DIR [console] | time STACK N [SECONDS] | census STACK N | "
               "loop STACK N REPS | --header\nstacks:",
               stderr);
    for (const std::string& s : stack_names()) std::fprintf(stderr, " %s", s.c_str());
    std::fputc('\n', stderr);
    return 2;
}

// Times one solve; `check` receives its check value.
double timed_solve(const BenchStack& s, int n, double& check) {
    const auto t0 = Clock::now();
    check = solve_in_memory(s, n);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// The first solve of the process (cold: its memory is touched for the first time), then
// in-memory solves until `seconds` have passed (at least three), each with its LAPACK/BLAS time; then up to five floor passes for what only they measure (the plain-loop products as
// ZGEMM, the products with a per-order factor). Minima throughout: the machine is shared, and
// other load only ever adds time.
int time_stack(const BenchStack& s, int n, double seconds) {
    double check = 0.0;
    la_reset(LaMode::timers);
    solve_in_memory(s, 11);  // the BLAS's own set-up
    const double first = timed_solve(s, n, check);
    const double ree0 = check;
    std::vector<double> solve_t;
    LaTally la;  // of the solve with the least LAPACK/BLAS time
    double total = 0.0;
    while ((total < seconds || solve_t.size() < 3) && solve_t.size() < 1000) {
        la_reset(LaMode::timers);
        solve_t.push_back(timed_solve(s, n, check));
        if (solve_t.size() == 1 || la_tally().lapack() < la.lapack()) la = la_tally();
        total += solve_t.back();
    }
    double per_order = 0.0, loop_blas = 0.0;
    for (std::size_t r = 0; r < std::min<std::size_t>(solve_t.size(), 5); ++r) {
        la_reset(LaMode::floor);
        timed_solve(s, n, check);
        const LaTally& f = la_tally();
        per_order = r == 0 ? f.product_per_order : std::min(per_order, f.product_per_order);
        loop_blas = r == 0 ? f.loop_product_blas : std::min(loop_blas, f.loop_product_blas);
    }
    la.loop_product_blas = loop_blas;
    std::printf("%s\t%d\t%zu\t%.6e\t%.6e\t%.6e\t%.6e\t%.6e\t%.6e\t%.6e\t%.6e\t%.6e\t%.6e\t%.8e\n", s.name.c_str(), n,
                solve_t.size(), first, *std::min_element(solve_t.begin(), solve_t.end()), median(solve_t), la.floor(),
                la.eigen, la.solve, la.product, per_order, la.loop_product, la.loop_product_blas, ree0);
    // A NaN here means the solve went wrong; the timings would mean nothing.
    if (ree0 != ree0) {
        std::fprintf(stderr, "%s N=%d: the solve gave NaN\n", s.name.c_str(), n);
        return 1;
    }
    return 0;
}

int census(const BenchStack& s, int n) {
    la_reset(LaMode::floor);
    solve_in_memory(s, n);
    for (const auto& [what, calls] : la_tally().census) std::printf("%-32s %6d\n", what.c_str(), calls);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The program runs with flush-to-zero; evanescent orders underflow, and denormals would
    // make the in-memory solve slower than the real one.
    vexint::set_flush_to_zero();
    // Freed memory stays with malloc: otherwise whether a solve takes fresh pages from the
    // kernel, at a first-touch fault per page, depends on the heap's history in this process,
    // and repeated solves would time that history. The cold cost shows in the first solve.
    // 32 MiB is the largest mmap threshold malloc accepts on 64-bit targets.
    if (mallopt(M_MMAP_THRESHOLD, 32 << 20) != 1 || mallopt(M_TRIM_THRESHOLD, 1 << 30) != 1)
        std::fputs("vexint_bench: malloc thresholds not set\n", stderr);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--header") {
        std::puts(header);
        return 0;
    }
    if (args.size() < 3) return usage();
    const BenchStack* s = find_stack(args[1]);
    const int n = std::atoi(args[2].c_str());
    if (!s || n < 1 || n % 2 == 0) return usage();
    const std::string& cmd = args[0];
    if (cmd == "write" && (args.size() == 4 || (args.size() == 5 && args[4] == "console"))) {
        if (!write_run_files(*s, n, args[3], args.size() == 5)) return 1;
        std::puts(run_arguments(*s).c_str());
        return 0;
    }
    if (cmd == "time" && args.size() <= 4) return time_stack(*s, n, args.size() == 4 ? std::atof(args[3].c_str()) : 2.0);
    if (cmd == "census" && args.size() == 3) return census(*s, n);
    if (cmd == "loop" && args.size() == 4) {
        double check = 0.0;
        for (int r = std::atoi(args[3].c_str()); r > 0; --r) check += solve_in_memory(*s, n);
        std::printf("%g\n", check);
        return 0;
    }
    return usage();
}
