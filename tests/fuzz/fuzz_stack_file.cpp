// Fuzz target: the stack file from the substrate on, with the sequence file, profile file and
// refractive-index table it may name, read and carried through the recursion by read_stack.
//
// Input layout: files separated by lines "%%" (split_files), laid out in the scratch directory:
//   1. the run line, read free-format: iomin iomax lambda perd theta_i phi_i n_sup d_sup nlayer
//      l_info (values left out keep 0, 1, 0.6, 1, 20, 30, (1,0), 0, 1, F);
//   2. "stack.txt", the stack file after d_sup;
//   3. "seq.txt", 4. "prof.f1d", 5. "table.nk" (each absent when the input has no such part).
// Runs of more than 7 orders are passed over (the dense algebra of larger ones only slows the
// fuzzer down), and so are those the start refuses by its own early tests. The start's later
// checks of lambda and the wave numbers run as in a run.
//
// Besides crashes, sanitizer reports and hangs, a finding is an allocation beyond the fuzzer's
// limit, an exception other than RunStop leaving read_stack, or a file left open.
#include <cmath>
#include <string>
#include <string_view>

#include "driver/files.hpp"
#include "driver/fp_mode.hpp"
#include "driver/run_start.hpp"
#include "driver/run_stop.hpp"
#include "driver/stack_reader.hpp"
#include "solver/recursion.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace vexint::fuzz {
namespace {

constexpr int max_orders = 7;
constexpr int stack_unit = 17;

// The run line read into `run`; false for a run of more orders than the fuzzer takes, or one
// that the start refuses before any check of its own (an order range without order 0, a
// period or superstrate index that is not a number).
bool read_run_line(std::string_view line, RunParams& run, bool& l_info) {
    run.iomin = 0;
    run.iomax = 1;
    run.lambda = 0.6;
    run.perd = 1.0;
    run.theta_i = 20.0;
    run.phi_i = 30.0;
    run.n_sup = {1.0, 0.0};
    run.nlayer = 1;
    l_info = false;
    (void)Reader(line).read({&run.iomin, &run.iomax, &run.lambda, &run.perd, &run.theta_i, &run.phi_i, &run.n_sup,
                             &run.d_sup, &run.nlayer, &l_info});
    if (!order_range_usable(run.iomin, run.iomax) || run.iomax - run.iomin + 1 > max_orders) return false;
    if (!(run.perd > 0.0 && std::isfinite(run.perd))) return false;
    return std::isfinite(run.n_sup.real()) && std::isfinite(run.n_sup.imag());
}

// The rest of the start and the checks main makes before the stack is read; a run they refuse
// ends with RunStop.
void start(RunParams& run) {
    check_lambda(run.lambda);
    run.n_orders = run.iomax - run.iomin + 1;
    run.n_fields = 2 * run.n_orders;
    medium_wave_numbers(run);
    incidence_wave_numbers(run);
    check_wave_numbers(run);
}

void stack_case(std::string_view text) {
    if (names_system_files(text)) return;
    const InScratchDir in_scratch;
    const NoDescriptorLeak no_leak;
    set_flush_to_zero();  // as main runs
    const auto parts = split_files(text);
    RunParams run;
    bool l_info = false;
    if (!read_run_line(run_line(parts[0]), run, l_info)) return;
    lay_out_files(parts, {"stack.txt", "seq.txt", "prof.f1d", "table.nk"});
    try {
        start(run);
        Reader stack = open_input_or_fatal(stack_unit, "stack.txt", OpenMode::existing);
        StackState st(run.n_orders);
        read_stack(run, stack, l_info, st);
    } catch (const RunStop&) {
        // A run stopped with its message and status: a normal outcome.
    }
}

}  // namespace
}  // namespace vexint::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexint::fuzz::stack_case(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
