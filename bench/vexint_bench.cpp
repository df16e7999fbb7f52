// Benchmark driver: in-memory solves of the benchmark stacks, the linear-algebra floor of the
// same solves, the call census, and the control files for timing the program as a process.
//
//   vexint_bench write  STACK N DIR        files of one run of the program into DIR
//   vexint_bench time   STACK N [SECONDS]  one tab-separated line of timings (header: --header)
//   vexint_bench census STACK N            LAPACK/BLAS calls of one solve, by routine and order
//   vexint_bench loop   STACK N REPS       REPS solves and nothing else (for a profiler)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_stacks.hpp"
#include "bench/la_floor.hpp"
#include "driver/fp_mode.hpp"

namespace {

using namespace vexint::bench;
using Clock = std::chrono::steady_clock;

constexpr const char* header =
    "stack\tN\treps\tsolve_min\tsolve_median\tfloor_min\teigen\tsolve_lu\tproduct\tproduct_per_order\t"
    "loop_product\tloop_product_blas\tlapack_in_solve";

int usage() {
    std::fputs("usage: vexint_bench write STACK N DIR | time STACK N [SECONDS] | census STACK N | "
               "loop STACK N REPS | --header\nstacks:",
               stderr);
    for (const std::string& s : stack_names()) std::fprintf(stderr, " %s", s.c_str());
    std::fputc('\n', stderr);
    return 2;
}

double timed_solve(const BenchStack& s, int n, double& check) {
    const auto t0 = Clock::now();
    check += solve_in_memory(s, n);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// In-memory solves until `seconds` have passed (at least three), then as many floor passes, up
// to five: the floor's spread is small and each pass costs a whole solve.
int time_stack(const BenchStack& s, int n, double seconds) {
    double check = 0.0;
    la_reset(LaMode::timers);
    timed_solve(s, n, check);  // warm-up: first-touch pages, the BLAS's own set-up
    std::vector<double> solve_t, lapack_t;
    double total = 0.0;
    while ((total < seconds || solve_t.size() < 3) && solve_t.size() < 1000) {
        la_reset(LaMode::timers);
        solve_t.push_back(timed_solve(s, n, check));
        lapack_t.push_back(la_tally().lapack() + la_tally().loop_product);
        total += solve_t.back();
    }
    LaTally best;
    bool have_best = false;
    for (std::size_t r = 0; r < std::min<std::size_t>(solve_t.size(), 5); ++r) {
        la_reset(LaMode::floor);
        timed_solve(s, n, check);
        if (!have_best || la_tally().floor() < best.floor()) best = la_tally();
        have_best = true;
    }
    const std::size_t fastest = static_cast<std::size_t>(std::min_element(solve_t.begin(), solve_t.end()) - solve_t.begin());
    std::printf("%s\t%d\t%zu\t%.6e\t%.6e\t%.6e\t%.6e\t%.6e\t%.6e\t%.6e\t%.6e\t%.6e\t%.6e\n", s.name.c_str(), n,
                solve_t.size(), solve_t[fastest], median(solve_t), best.floor(), best.eigen, best.solve, best.product,
                best.product_per_order, best.loop_product, best.loop_product_blas, lapack_t[fastest]);
    // A NaN here means the solve went wrong; the timings would mean nothing.
    if (check != check) {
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
    if (cmd == "write" && args.size() == 4) return write_run_files(*s, n, args[3]) ? 0 : 1;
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
